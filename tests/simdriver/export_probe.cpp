// export_probe: loads adapterlib.dll by name, as the desktop tool does,
// calls its exports that read an adapter and prints every result and
// record, so that a run through the driver can be compared byte for byte
// with a run on the simulator. Records are filled over a 0xCD pattern, so
// bytes an export leaves alone show too.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "adapterlib.h"

namespace {

constexpr std::uint32_t kAllTestFlags = 0x7D00;  // tests 8, 10, 11, 12, 13, 14
constexpr int kRecordBuffer = 2048;              // as large as the desktop tool's buffers

struct Exports {
    ADAPTERLIB_FN_GetAdapterInfo GetAdapterInfo;
    ADAPTERLIB_FN_GetPortNumber GetPortNumber;
    ADAPTERLIB_FN_GetMacAddr GetMacAddr;
    ADAPTERLIB_FN_GetBoardInfo GetBoardInfo;
    ADAPTERLIB_FN_GetBoardFirmwareVersion GetBoardFirmwareVersion;
    ADAPTERLIB_FN_GetBoardBiosVersion GetBoardBiosVersion;
    ADAPTERLIB_FN_GetLinkStatus GetLinkStatus;
    ADAPTERLIB_FN_RunDiagTests RunDiagTests;
};

template <typename Fn>
bool look_up(HMODULE library, const char* name, Fn* fn) {
    *fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    if (*fn == nullptr) std::printf("adapterlib.dll lacks %s\n", name);
    return *fn != nullptr;
}

bool bind(HMODULE library, Exports* e) {
    return look_up(library, "GetAdapterInfo", &e->GetAdapterInfo) &
           look_up(library, "GetPortNumber", &e->GetPortNumber) & look_up(library, "GetMacAddr", &e->GetMacAddr) &
           look_up(library, "GetBoardInfo", &e->GetBoardInfo) &
           look_up(library, "GetBoardFirmwareVersion", &e->GetBoardFirmwareVersion) &
           look_up(library, "GetBoardBiosVersion", &e->GetBoardBiosVersion) &
           look_up(library, "GetLinkStatus", &e->GetLinkStatus) & look_up(library, "RunDiagTests", &e->RunDiagTests);
}

void print_bytes(const char* label, const std::uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        if (i % 32 == 0) std::printf("%s  %s%03X:", i == 0 ? "" : "\n", label, i);
        std::printf(" %02X", bytes[i]);
    }
    std::printf("\n");
}

// By device number, 0-4 (4 names no device path).
void probe_device(const Exports& e, int device) {
    std::uint8_t record[kRecordBuffer];
    std::memset(record, 0xCD, sizeof(record));
    const int info = e.GetAdapterInfo(device, record);
    std::printf("GetAdapterInfo(%d) = %d\n", device, info);
    print_bytes("adapter info ", record, ADAPTERLIB_ADAPTER_INFO_SIZE);
    std::printf("GetPortNumber(%d) = %d\n", device, e.GetPortNumber(device));
    char mac[64];
    std::memset(mac, 0, sizeof(mac));
    const int mac_result = e.GetMacAddr(device, mac);
    std::printf("\nGetMacAddr(%d) = %d \"%s\"\n", device, mac_result, mac);
}

// By adapter index; the board report of each board once (it waits two seconds).
void probe_board(const Exports& e, int index) {
    std::uint8_t info[kRecordBuffer];
    std::uint8_t summary[kRecordBuffer];
    std::memset(info, 0xCD, sizeof(info));
    std::memset(summary, 0xCD, sizeof(summary));
    std::printf("GetBoardInfo(%d) = %d\n", index, e.GetBoardInfo(index, info, summary));
    std::fflush(stdout);
    print_bytes("board info ", info, ADAPTERLIB_BOARD_INFO_SIZE);
    print_bytes("summary ", summary, ADAPTERLIB_BOARD_SUMMARY_SIZE);
    std::uint32_t version = 0xCDCDCDCD;
    const int firmware = e.GetBoardFirmwareVersion(index, &version);
    std::printf("GetBoardFirmwareVersion(%d) = %d, %08X\n", index, firmware, version);
    version = 0xCDCDCDCD;
    const int bios = e.GetBoardBiosVersion(index, &version);
    std::printf("GetBoardBiosVersion(%d) = %d, %08X\n", index, bios, version);
}

void probe_tests(const Exports& e, int index) {
    std::printf("GetLinkStatus(%d) = %d\n", index, e.GetLinkStatus(index));
    std::printf("RunDiagTests(%d, 0x%X) = 0x%X\n", index, kAllTestFlags, e.RunDiagTests(index, kAllTestFlags));
}

}  // namespace

int main() {
    const HMODULE library = LoadLibraryW(L"adapterlib.dll");
    if (library == nullptr) {
        std::printf("cannot load adapterlib.dll (error %lu)\n", GetLastError());
        return 2;
    }
    Exports e{};
    if (!bind(library, &e)) return 2;
    for (int device = 0; device <= 4; ++device) probe_device(e, device);
    for (int index : {0, 2}) probe_board(e, index);
    for (int index = 0; index <= 4; ++index) probe_tests(e, index);
    return 0;
}
