// Windows driver transport: one synchronous device-control call per block.
// One driver per machine, so the table needs no context.
#include "transport_win32.h"

#include <windows.h>

#include "request_block.h"

namespace cv {
namespace {

constexpr const char* kDevicePaths[kDeviceCount] = {
    "\\\\.\\CV_NIC",
    "\\\\.\\CV_NIC1",
    "\\\\.\\CV_NIC2",
    "\\\\.\\CV_NIC3",
};

// A failing call with no error code still has to read as a failure.
std::uint32_t failure_code() {
    const DWORD code = GetLastError();
    return code != 0 ? code : kErrorGenFailure;
}

std::uint32_t win32_open(void*, int device_number, DeviceHandle* handle) {
    const char* path = device_path(device_number);
    if (path == nullptr) return ERROR_FILE_NOT_FOUND;
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           INVALID_HANDLE_VALUE);
    if (h == INVALID_HANDLE_VALUE) return failure_code();
    *handle = reinterpret_cast<DeviceHandle>(h);
    return 0;
}

std::uint32_t win32_send(void*, DeviceHandle handle, const void* request, void* reply, std::uint32_t length) {
    DWORD transferred = 0;  // the call's transfer count, not used: the reply block says what came back
    const BOOL ok = DeviceIoControl(reinterpret_cast<HANDLE>(handle), kIoctlCode, const_cast<void*>(request),
                                    length, reply, length, &transferred, nullptr);
    return ok ? 0 : failure_code();
}

void win32_close(void*, DeviceHandle handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

void win32_wait_ms(void*, std::uint32_t ms) { Sleep(ms); }

std::uint32_t win32_last_error(void*) { return GetLastError(); }

constexpr TransportOps kWin32Transport = {.name = "driver", .open = win32_open, .send = win32_send,
                                          .close = win32_close, .wait_ms = win32_wait_ms,
                                          .last_error = win32_last_error};

}  // namespace

const char* device_path(int device_number) {
    if (device_number < 0 || device_number >= kDeviceCount) return nullptr;
    return kDevicePaths[device_number];
}

Transport win32_transport() { return {&kWin32Transport, nullptr}; }

}  // namespace cv
