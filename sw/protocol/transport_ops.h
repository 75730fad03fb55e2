// The transport: how a request block reaches an adapter. A transport is a
// table of operations and the context every operation takes first (the
// simulated rig it reaches; unused by the Windows driver binding), so two
// transports of one table reach two adapters side by side. The shared code
// sends every request through one.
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
    std::uint32_t (*open)(void* context, int device_number, DeviceHandle* handle);
    // Sends one request block of `length` bytes (2088 or 552) and receives
    // the reply into `reply`, which may be the block sent (write-type
    // requests). Returns 0 on transport success, else the system error code.
    std::uint32_t (*send)(void* context, DeviceHandle handle, const void* request, void* reply,
                          std::uint32_t length);
    void (*close)(void* context, DeviceHandle handle);
    // Waits `ms` milliseconds on the time base that the adapter's counters
    // follow: real time for the driver, virtual time for the simulator.
    void (*wait_ms)(void* context, std::uint32_t ms);
    // Optional: the platform's own "last error" (GetLastError for the
    // driver). When null, last_system_error(session) reports the code of the most
    // recent failed transport call as recorded by the channel in the Session.
    std::uint32_t (*last_error)(void* context);
};

// One transport: its table and the context handed to each of its calls.
struct Transport {
    const TransportOps* ops = nullptr;
    void* context = nullptr;

    friend bool operator==(const Transport&, const Transport&) = default;
};

}  // namespace cv
