/* The messages between the simulated driver (cvsimdrv.sys) and the
 * simulator host (simhost.exe): one request message, then one reply message,
 * over a message-mode named pipe with one instance. Both sides are x86-64
 * Windows programs; every field is a little-endian 32-bit word.
 *
 *   request                              reply
 *   header {kind, 0, 0, 0}               header {kind, device mask, 0, error}
 *   header {kind, device, length, 0}     header {kind, device, length, error}
 *     + request block (length bytes)       + reply block (length bytes, error 0 only)
 *
 * C and C++: the driver is C, the host C++. */
#ifndef CV_SIMHOST_PROTOCOL_H
#define CV_SIMHOST_PROTOCOL_H

#include <stdint.h>

/* \\.\pipe\cv_simhost for the host, \Device\NamedPipe\cv_simhost for the driver. */
#define CV_SIMHOST_PIPE_NAME "cv_simhost"
#define CV_SIMHOST_PIPE_NAME_W L"cv_simhost"

enum CvHostKind {
    /* Which device numbers the rig has: the reply's device field is a mask,
     * bit n for device n. The driver asks once, when it starts. */
    CV_HOST_DEVICES = 0x43560001,
    /* One request block for one device; the reply carries the reply block. */
    CV_HOST_BLOCK = 0x43560002
};

typedef struct CvHostHeader {
    uint32_t kind;
    uint32_t device;
    uint32_t length;
    /* Reply: 0, or the system error code with which the device failed the
     * request (the block is then not returned). */
    uint32_t error;
} CvHostHeader;

#define CV_HOST_HEADER_SIZE 16u
#define CV_HOST_MAX_BLOCK 2088u
#define CV_HOST_MAX_MESSAGE (CV_HOST_HEADER_SIZE + CV_HOST_MAX_BLOCK)

#endif
