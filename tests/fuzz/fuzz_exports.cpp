// Feeds the sixteen exports with null pointers and with adapter indexes,
// device numbers and test flags taken from the input, on a fresh rig (the
// built-in one, one without devices, or a board whose ports sit on devices 1
// and 3 and report the port numbers 200 and 0xFF). Buffers are exactly the
// documented minimum size, so that ASan sees any write beyond it. Texts and
// paths come from small tables (the other targets fuzz those).
//
// Input: rig choice, then calls of {export, flags, argument (4 bytes)};
// flag bits 0 and 1 make the first and second pointer null, the higher
// bits choose a table entry; RunDiagTests takes 4 more bytes of test flags.
//
// Checked: a missing required pointer gives -1 before any request reaches
// the transport; a device number outside 0-3 gives -1 without a request;
// work that changes or interrupts a board, asked of an index that names no
// device of the rig, gives -1 without a request;
// each result is one the export may give; every board is left safe, and no
// flash changes except through a successful SetMacAddr.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "adapterlib.h"
#include "fuzz_support.h"
#include "sim_image_builder.h"

namespace {

using cv::fuzz::require;
using cv::fuzz::RigLayout;

constexpr int kMaxCalls = 12;
constexpr int kExportCount = 16;

const char* const kDirectories[] = {".", "nowhere", "", "fiber_romimage"};
const char* const kBackups[] = {"missing.bin", "short.bin", "wrong_serial.bin"};
const char* const kDescriptors[] = {"missing.desc", "foreign.desc"};
const char* const kMacTexts[] = {"021122A0FF01", "010203040506", "", "02:11:22:A0:FF:01", "000000000000"};

template <std::size_t N>
const char* pick(const char* const (&table)[N], std::uint8_t flags) {
    return table[(flags >> 2) % N];
}

struct Call {
    int number;
    std::uint8_t flags;
    std::int32_t argument;
    std::uint32_t test_flags;
    bool first_null() const { return (flags & 1) != 0; }
    bool second_null() const { return (flags & 2) != 0; }
};

// A buffer of exactly `size` bytes, or null.
struct Buffer {
    std::vector<std::uint8_t> bytes;
    bool null;
    Buffer(std::size_t size, bool is_null) : bytes(is_null ? 0 : size, 0xA5), null(is_null) {}
    void* get() { return null ? nullptr : bytes.data(); }
};

// The rig of the current input.
cvsim::Rig* g_rig = nullptr;

bool device_number_valid(std::int32_t number) { return number >= 0 && number < 4; }

bool names_no_device(std::int32_t index) { return g_rig->port(index) == nullptr; }

bool is_mac_text(const std::vector<std::uint8_t>& text) {
    for (int i = 0; i < 12; ++i)
        if (!std::isxdigit(text[std::size_t(i)]) || std::islower(text[std::size_t(i)])) return false;
    return text[12] == 0;
}

std::string describe(const Call& call) {
    return "export " + std::to_string(call.number) + " (flags " + std::to_string(call.flags) + ", argument " +
           std::to_string(call.argument) + ")";
}

// Runs one call; returns true when it was a successful SetMacAddr.
bool run(const Call& call) {
    const cv::fuzz::TransportCounts before = cv::fuzz::transport_counts();
    bool required_null = false;      // a required pointer was null
    bool bad_device_number = false;  // a device-number export got a number outside 0-3
    bool absent_adapter = false;     // work on a board asked of an index that names no device
    std::int32_t result = 0;
    bool ok = true;
    const std::int32_t arg = call.argument;
    switch (call.number) {
    case 0: {  // GetAdapterInfo
        Buffer record(ADAPTERLIB_ADAPTER_INFO_SIZE, call.first_null());
        result = GetAdapterInfo(arg, record.get());
        required_null = record.null;
        bad_device_number = !device_number_valid(arg);
        ok = result == 0 || result == -1;
        break;
    }
    case 1:    // GetBoardBiosVersion
    case 2: {  // GetBoardFirmwareVersion
        Buffer version(4, call.first_null());
        result = call.number == 1 ? GetBoardBiosVersion(arg, version.get())
                                  : GetBoardFirmwareVersion(arg, version.get());
        required_null = version.null;
        ok = result == 0 || result == -1;
        break;
    }
    case 3: {  // GetBoardInfo
        Buffer info(ADAPTERLIB_BOARD_INFO_SIZE, call.first_null());
        Buffer summary(ADAPTERLIB_BOARD_SUMMARY_SIZE, call.second_null());
        result = GetBoardInfo(arg, info.get(), summary.get());
        required_null = info.null || summary.null;
        ok = result == 0 || result == -1;
        break;
    }
    case 4: {  // GetDiagnosticsInfo
        Buffer record(ADAPTERLIB_DIAG_INFO_SIZE, call.first_null());
        result = GetDiagnosticsInfo(arg, record.get());
        required_null = record.null;
        ok = result == 0 || result == -1;
        break;
    }
    case 5: {  // GetFirmwareFileVersion: no table entry holds an image
        Buffer version(4, call.second_null());
        const char* directory = call.first_null() ? nullptr : pick(kDirectories, call.flags);
        result = GetFirmwareFileVersion(directory, static_cast<std::int32_t*>(version.get()));
        required_null = directory == nullptr || version.null;
        ok = result == -1;
        break;
    }
    case 6: {  // GetFlashProgressInfo
        Buffer progress(ADAPTERLIB_PROGRESS_SIZE, call.first_null());
        result = GetFlashProgressInfo(progress.get());
        required_null = progress.null;
        ok = result == 0 || result == -1;
        const cv::fuzz::TransportCounts after = cv::fuzz::transport_counts();
        require(after.opens == before.opens && after.sends == before.sends,
                "GetFlashProgressInfo reached the transport");
        break;
    }
    case 7:  // GetLinkStatus
        result = GetLinkStatus(arg);
        ok = result == 0 || result == -1;
        break;
    case 8: {  // GetMacAddr
        Buffer text(ADAPTERLIB_MAC_TEXT_SIZE, call.first_null());
        result = GetMacAddr(arg, static_cast<char*>(text.get()));
        required_null = text.null;
        bad_device_number = !device_number_valid(arg);
        ok = result == -1 || (result == 0 && is_mac_text(text.bytes));
        break;
    }
    case 9:  // GetPortNumber
        result = GetPortNumber(arg);
        bad_device_number = !device_number_valid(arg);
        ok = result >= -1 && result <= 254;
        break;
    case 10: {  // RestoreBackupFlash: no table entry is this board's backup
        const char* path = call.first_null() ? nullptr : pick(kBackups, call.flags);
        result = RestoreBackupFlash(arg, path);
        absent_adapter = names_no_device(arg);
        ok = result == -1 || (path == nullptr ? result == 0 : result == 5 || result == 16);
        break;
    }
    case 11:  // RunDiagTests: a mask of test ids 8-15, or -1
        result = RunDiagTests(arg, call.test_flags);
        absent_adapter = names_no_device(arg);
        ok = result == -1 || (result >= 0 && (std::uint32_t(result) & ~0xFF00u) == 0);
        break;
    case 12: {  // SetMacAddr
        const char* text = call.first_null() ? nullptr : pick(kMacTexts, call.flags);
        result = SetMacAddr(arg, text);
        required_null = text == nullptr;
        absent_adapter = names_no_device(arg);
        ok = result == 0 || result == -1 || result == 24;
        break;
    }
    case 13: {  // UpdateBios: no table entry is usable
        const char* path = call.first_null() ? nullptr : pick(kDescriptors, call.flags);
        result = UpdateBios(arg, path);
        required_null = path == nullptr;
        absent_adapter = names_no_device(arg);
        ok = result == -1 || result == 31;
        break;
    }
    case 14: {  // UpdateFlash: no image anywhere; a Twin 1G board has none at all; no device, no user area
        const char* directory = call.first_null() ? nullptr : pick(kDirectories, call.flags);
        result = UpdateFlash(arg, directory);
        absent_adapter = names_no_device(arg);
        ok = absent_adapter ? result == -1 : result == 12 || result == 16 || result == 21 || result == 27;
        break;
    }
    default:  // WriteDiagnosticsLog
        result = WriteDiagnosticsLog();
        ok = result == 0;
        break;
    }
    require(ok, describe(call) + " gave " + std::to_string(result));
    if (required_null || bad_device_number) {
        const cv::fuzz::TransportCounts after = cv::fuzz::transport_counts();
        require(result == -1, describe(call) + ": a missing argument gave " + std::to_string(result));
        require(after.opens == before.opens && after.sends == before.sends,
                describe(call) + ": a missing argument still reached the transport");
    }
    if (absent_adapter) {
        require(result == -1, describe(call) + ": an index of no device gave " + std::to_string(result));
        require(cv::fuzz::transport_counts().sends == before.sends,
                describe(call) + ": an index of no device still sent a request");
    }
    cv::fuzz::expect_boards_safe(describe(call));
    return call.number == 12 && result == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cv::fuzz::prepare_rigs();
    cv::fuzz::add_fixture_file("short.bin", std::string(1000, '\x5A'));
    cvsim::ImageConfig other;
    other.board_type = 11;
    other.serial = "MX9Z9999";
    cv::fuzz::add_fixture_file("wrong_serial.bin", cvsim::build_image(other));
    cv::fuzz::add_fixture_file("foreign.desc", std::string("brdtype=99\nversion=1.0.0\naddr=0\nfile=short.bin\n"));
    cv::fuzz::add_fixture_directory("fiber_romimage");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cv::fuzz::InputReader input(data, size);
    const RigLayout layouts[] = {RigLayout::kDefault, RigLayout::kNoDevices, RigLayout::kOddPorts};
    const RigLayout layout = layouts[input.byte() % 3];
    cv::fuzz::OneInput frame;
    cvsim::Rig& rig = cv::fuzz::fresh_rig(layout);
    g_rig = &rig;
    bool mac_written = false;
    for (int calls = 0; calls < kMaxCalls && input.left() >= 6; ++calls) {
        Call call{};
        call.number = input.byte() % kExportCount;
        call.flags = input.byte();
        call.argument = std::int32_t(input.u32());
        if (call.number == 11) call.test_flags = input.u32();
        mac_written = run(call) || mac_written;
    }
    if (!mac_written)
        for (int board = 0; board < rig.board_count(); ++board)
            cv::fuzz::expect_flash_unchanged(layout, board, "the exports without a MAC write");
    return 0;
}
