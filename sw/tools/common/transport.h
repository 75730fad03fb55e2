// The only way to an adapter: open a device by number, send one request
// block, close. Two implementations fill this table: the Windows driver
// binding and the simulated adapter.
#pragma once

#include <cstdint>

namespace cv {

// Opaque device handle; kNoHandle means "not open".
using DeviceHandle = std::intptr_t;
inline constexpr DeviceHandle kNoHandle = 0;

// Device numbers 0-3 name the driver's four device paths.
inline constexpr int kDeviceCount = 4;

// System error codes the transports use (Windows numbering on every platform).
inline constexpr std::uint32_t kErrorFileNotFound = 2;    // device path absent
inline constexpr std::uint32_t kErrorInvalidHandle = 6;   // request without an open device
inline constexpr std::uint32_t kErrorGenFailure = 31;     // the device failed the request

struct TransportOps {
    const char* name;
    // Opens device number 0-3. Returns 0 and stores the handle, or returns
    // the system error code (the device is absent).
    std::uint32_t (*open)(int device_number, DeviceHandle* handle);
    // Sends one request block of `length` bytes (2088 or 552) and receives
    // the reply into `reply`, which may be the block sent (write-type
    // requests). Returns 0 on transport success, else the system error code.
    std::uint32_t (*send)(DeviceHandle handle, const void* request, void* reply, std::uint32_t length);
    void (*close)(DeviceHandle handle);
    // Waits `ms` milliseconds on the time base that the adapter's counters
    // follow: real time for the driver, virtual time for the simulator.
    void (*wait_ms)(std::uint32_t ms);
    // Optional: the platform's own "last error" (GetLastError for the
    // driver). When null, last_system_error() reports the code of the most
    // recent failed transport call as recorded by the channel.
    std::uint32_t (*last_error)();
};

// The transport of this process: on Windows the driver unless CV_NIC_SIM
// names a rig directory; elsewhere always the simulator. Chosen once.
const TransportOps& active_transport();

// The transport for a given value of CV_NIC_SIM (nullptr when unset): the
// driver on Windows unless the value names a rig directory, else the
// simulator. active_transport() makes this choice once per process.
const TransportOps& transport_for_environment(const char* sim_rig_directory);

// Puts `ops` in place of the automatic choice until called again (nullptr
// restores the automatic choice): a flow rehearsed on a simulated copy of a
// board runs on the copy's table. Tests call it as set_transport_for_tests.
void use_transport(const TransportOps* ops);
void set_transport_for_tests(const TransportOps* ops);

// The system error code of the most recent failed transport call
// (GetLastError on Windows with the driver; the channel's record otherwise).
std::uint32_t last_system_error();
void set_last_system_error(std::uint32_t code);

}  // namespace cv
