// simbench: times request blocks through the driver stack, as the programs
// send them: CreateFileA on a device path, then DeviceIoControl with long
// flash-word reads, one after the other. Prints the rate and what it means
// for a full firmware update.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD kIoctlCode = 0x222018;
constexpr DWORD kLongBlock = 2088;
constexpr std::uint32_t kReadFlashWord = 50;
constexpr std::uint32_t kSignature = 0x545145;
constexpr std::uint32_t kFlashSize = 0x400000;
constexpr double kFullUpdateRequests = 3.1e6;  // erase, write and verify of the whole flash

const char* const kDevicePaths[4] = {"\\\\.\\CV_NIC", "\\\\.\\CV_NIC1", "\\\\.\\CV_NIC2", "\\\\.\\CV_NIC3"};

void put_u32(std::uint8_t* block, std::size_t offset, std::uint32_t value) { std::memcpy(block + offset, &value, 4); }

std::uint32_t get_u32(const std::uint8_t* block, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, block + offset, 4);
    return value;
}

double seconds_since(const LARGE_INTEGER& start) {
    LARGE_INTEGER now;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

// Sends `count` flash-word reads; false (after a message) on the first
// request that fails or answers with a non-zero status.
bool send_reads(HANDLE device, long count) {
    static std::uint8_t request[kLongBlock];
    static std::uint8_t reply[kLongBlock];
    for (long i = 0; i < count; ++i) {
        std::memset(request, 0, sizeof(request));
        put_u32(request, 0, kReadFlashWord);
        put_u32(request, 8, std::uint32_t(i * 4) % kFlashSize);
        put_u32(request, 16, 4);
        put_u32(request, 32, kSignature);
        DWORD transferred = 0;
        if (!DeviceIoControl(device, kIoctlCode, request, kLongBlock, reply, kLongBlock, &transferred, nullptr)) {
            std::fprintf(stderr, "simbench: request %ld failed with error %lu\n", i, GetLastError());
            return false;
        }
        if (get_u32(reply, 20) != 0) {
            std::fprintf(stderr, "simbench: request %ld answered status %lu\n", i, (unsigned long)get_u32(reply, 20));
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
    const int device_number = argc > 2 ? std::atoi(argv[2]) : 0;
    if (argc > 3 || count <= 0 || device_number < 0 || device_number > 3) {
        std::fputs("usage: simbench [REQUESTS] [DEVICE_NUMBER]   (default 20000 requests to device 0)\n", stderr);
        return 1;
    }
    const char* path = kDevicePaths[device_number];
    const HANDLE device = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      INVALID_HANDLE_VALUE);
    if (device == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "simbench: cannot open %s (error %lu)\n", path, GetLastError());
        return 2;
    }
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    const bool ok = send_reads(device, count);
    const double seconds = seconds_since(start);
    CloseHandle(device);
    if (!ok) return 2;
    const double each = seconds / double(count);
    std::printf("simbench: %ld requests to %s in %.2f s: %.0f requests/s, %.3f ms each\n", count, path, seconds,
                double(count) / seconds, each * 1000.0);
    std::printf("simbench: a full firmware update (%.1f million requests) takes about %.1f minutes at this rate\n",
                kFullUpdateRequests / 1e6, kFullUpdateRequests * each / 60.0);
    return 0;
}
