/* adapterlib: the sixteen exported functions, C calling convention,
 * undecorated names. Programs may link against the library or look each
 * name up at run time; the ADAPTERLIB_FN_* pointer types serve the latter.
 * All results are signed 32-bit: 0 success, -1 the common failure, small
 * positive codes from the flash and file work. Buffers are the caller's.
 * An adapter index is a device number: index k is "CV_NICk" ("CV_NIC" for
 * 0). The exports that only read fall back to the first adapter when the
 * index names no open device; UpdateFlash, RestoreBackupFlash, SetMacAddr,
 * UpdateBios and RunDiagTests return -1 instead, without a request. */
#ifndef ADAPTERLIB_H
#define ADAPTERLIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define ADAPTERLIB_API
#else
#define ADAPTERLIB_API __attribute__((visibility("default")))
#endif

/* Minimum buffer sizes of the records handed out. */
#define ADAPTERLIB_ADAPTER_INFO_SIZE 264
#define ADAPTERLIB_BOARD_INFO_SIZE 308
#define ADAPTERLIB_BOARD_SUMMARY_SIZE 337
#define ADAPTERLIB_DIAG_INFO_SIZE 20
#define ADAPTERLIB_PROGRESS_SIZE 8
#define ADAPTERLIB_MAC_TEXT_SIZE 13

ADAPTERLIB_API int32_t GetAdapterInfo(int32_t device_number, void* adapter_info);
ADAPTERLIB_API int32_t GetBoardBiosVersion(int32_t adapter_index, void* version);
ADAPTERLIB_API int32_t GetBoardFirmwareVersion(int32_t adapter_index, void* version);
ADAPTERLIB_API int32_t GetBoardInfo(int32_t adapter_index, void* board_info, void* board_summary);
ADAPTERLIB_API int32_t GetDiagnosticsInfo(int32_t adapter_index, void* diag_info);
ADAPTERLIB_API int32_t GetFirmwareFileVersion(const char* image_directory, int32_t* version);
ADAPTERLIB_API int32_t GetFlashProgressInfo(void* progress);
ADAPTERLIB_API int32_t GetLinkStatus(int32_t adapter_index);
ADAPTERLIB_API int32_t GetMacAddr(int32_t device_number, char* mac_text);
ADAPTERLIB_API int32_t GetPortNumber(int32_t device_number);
ADAPTERLIB_API int32_t RestoreBackupFlash(int32_t adapter_index, const char* backup_path);
ADAPTERLIB_API int32_t RunDiagTests(int32_t adapter_index, uint32_t test_flags);
ADAPTERLIB_API int32_t SetMacAddr(int32_t adapter_index, const char* mac_text);
ADAPTERLIB_API int32_t UpdateBios(int32_t adapter_index, const char* descriptor_path);
ADAPTERLIB_API int32_t UpdateFlash(int32_t adapter_index, const char* image_directory);
ADAPTERLIB_API int32_t WriteDiagnosticsLog(void);

typedef int32_t (*ADAPTERLIB_FN_GetAdapterInfo)(int32_t, void*);
typedef int32_t (*ADAPTERLIB_FN_GetBoardBiosVersion)(int32_t, void*);
typedef int32_t (*ADAPTERLIB_FN_GetBoardFirmwareVersion)(int32_t, void*);
typedef int32_t (*ADAPTERLIB_FN_GetBoardInfo)(int32_t, void*, void*);
typedef int32_t (*ADAPTERLIB_FN_GetDiagnosticsInfo)(int32_t, void*);
typedef int32_t (*ADAPTERLIB_FN_GetFirmwareFileVersion)(const char*, int32_t*);
typedef int32_t (*ADAPTERLIB_FN_GetFlashProgressInfo)(void*);
typedef int32_t (*ADAPTERLIB_FN_GetLinkStatus)(int32_t);
typedef int32_t (*ADAPTERLIB_FN_GetMacAddr)(int32_t, char*);
typedef int32_t (*ADAPTERLIB_FN_GetPortNumber)(int32_t);
typedef int32_t (*ADAPTERLIB_FN_RestoreBackupFlash)(int32_t, const char*);
typedef int32_t (*ADAPTERLIB_FN_RunDiagTests)(int32_t, uint32_t);
typedef int32_t (*ADAPTERLIB_FN_SetMacAddr)(int32_t, const char*);
typedef int32_t (*ADAPTERLIB_FN_UpdateBios)(int32_t, const char*);
typedef int32_t (*ADAPTERLIB_FN_UpdateFlash)(int32_t, const char*);
typedef int32_t (*ADAPTERLIB_FN_WriteDiagnosticsLog)(void);

#ifdef __cplusplus
}
#endif

#endif
