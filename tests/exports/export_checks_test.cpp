// The sixteen exports called in-process against the simulated rig: their
// argument checks, which adapter they work on, and the orders of steps that
// the callers rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adapter_selection.h"
#include "adapterlib.h"
#include "export_fixture.h"
#include "sim_image_builder.h"
#include "session.h"

namespace cv::exporttest {
namespace {

// Fill byte for every scratch buffer handed to an export. Any byte still equal to it afterwards
// was never written, which is how these tests prove that an export left memory alone.
constexpr std::uint8_t kUntouched = 0xA5;
// Every scratch buffer has this size, so a write past an export's declared record size lands in
// bytes the tests still check.
constexpr std::size_t kRecordBuffer = 1024;  // as large as the desktop tool passes
// Sentinel for 32-bit outputs. An output that still holds it after a call was never written by
// that call.
constexpr std::int32_t kUntouchedWord = 0x5A5A5A5A;
// Byte offset of the serial text inside the summary record that GetBoardInfo fills; text_at reads
// the serial from here.
constexpr std::size_t kSummarySerial = 0x000;
// Byte offset of the adapter name text inside the record that GetAdapterInfo fills.
constexpr std::size_t kAdapterName = 8;
// Command code whose count through rig().command_count shows whether any flash write reached a
// board.
constexpr std::uint32_t kCmdFlashWrite = 51;
// Command code that fault plans target to disturb the MAC query behind GetMacAddr.
constexpr std::uint32_t kCmdQueryMac = 101;
// Test number used both as a set_result key on a port and as a bit position in the mask that
// RunDiagTests takes.
constexpr std::uint32_t kTestControlRegister = 8;
// Test number whose result, set on a port, decides what GetLinkStatus returns for that adapter.
constexpr std::uint32_t kTestLink = 15;
// File name under which write_image stores an image. The image search reports the name it finds,
// as in "Rom Image        : fiber_romimage".
constexpr const char* kFiberImage = "fiber_romimage";

using Buffer = std::array<std::uint8_t, kRecordBuffer>;

// Returned by value, so each call gives a fresh buffer whose bytes all hold the fill byte.
Buffer untouched_buffer() {
    Buffer buffer;
    buffer.fill(kUntouched);
    return buffer;
}

// Returns true only when all size bytes still hold the fill byte; size zero gives true.
bool all_untouched(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != kUntouched) return false;
    }
    return true;
}

// Builds a string from the bytes at offset up to the first zero byte, so the export must have
// written a terminator there.
std::string text_at(const Buffer& buffer, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(buffer.data() + offset));
}

// Reads the first four bytes as a little-endian word: bytes 01 02 03 04 give 0x04030201.
std::uint32_t word_of(const Buffer& buffer) {
    return std::uint32_t(buffer[0]) | std::uint32_t(buffer[1]) << 8 | std::uint32_t(buffer[2]) << 16 |
           std::uint32_t(buffer[3]) << 24;
}

// Copies all kFlashSize bytes of the board's flash, so later snapshots can be compared by value.
std::vector<std::uint8_t> whole_flash(const cvsim::Board& board) {
    return std::vector<std::uint8_t>(board.flash_data(), board.flash_data() + cvsim::kFlashSize);
}

// Pairs an export call with a label for SCOPED_TRACE, so a failure inside a loop names the export
// it came from; call returns the export's result.
struct ExportCall {
    const char* name;
    std::function<std::int32_t()> call;
};

// ---- argument checks --------------------------------------------------------

TEST_F(ExportTest, MissingBuffersAndTextsAreRefusedBeforeAnyRequest) {
    // buffer and version are given to the cases that pass one non-null argument. The final checks
    // therefore prove that the missing argument stopped each call before the other argument was
    // written.
    Buffer buffer = untouched_buffer();
    std::int32_t version = kUntouchedWord;
    const std::vector<ExportCall> calls = {
        {"GetAdapterInfo", [] { return GetAdapterInfo(0, nullptr); }},
        {"GetBoardBiosVersion", [] { return GetBoardBiosVersion(0, nullptr); }},
        {"GetBoardFirmwareVersion", [] { return GetBoardFirmwareVersion(0, nullptr); }},
        {"GetBoardInfo without record", [&] { return GetBoardInfo(0, nullptr, buffer.data()); }},
        {"GetBoardInfo without summary", [&] { return GetBoardInfo(0, buffer.data(), nullptr); }},
        {"GetDiagnosticsInfo", [] { return GetDiagnosticsInfo(0, nullptr); }},
        {"GetFirmwareFileVersion without directory", [&] { return GetFirmwareFileVersion(nullptr, &version); }},
        {"GetFirmwareFileVersion without output", [] { return GetFirmwareFileVersion(".", nullptr); }},
        {"GetFlashProgressInfo", [] { return GetFlashProgressInfo(nullptr); }},
        {"GetMacAddr", [] { return GetMacAddr(0, nullptr); }},
        {"SetMacAddr", [] { return SetMacAddr(0, nullptr); }},
        {"UpdateBios", [] { return UpdateBios(0, nullptr); }},
    };
    // Counts are not reset between entries, so each zero also covers every earlier entry in the
    // list.
    for (const ExportCall& entry : calls) {
        SCOPED_TRACE(entry.name);
        Output output;
        EXPECT_EQ(captured(output, entry.call), -1);
        EXPECT_EQ(counts().opens, 0) << "no device may be opened or probed";
        EXPECT_EQ(counts().sends, 0);
        EXPECT_EQ(output.out, "");
        EXPECT_EQ(output.err, "");
    }
    // Checked once after the loop: no entry wrote any byte of the shared buffer.
    EXPECT_TRUE(all_untouched(buffer.data(), buffer.size()));
    EXPECT_EQ(version, kUntouchedWord);
}

// ---- device-number exports ---------------------------------------------------

// Device numbers outside 0-3 are refused without an open; an absent device
// (3 in the default rig) fails its open. Either way -1, silently, and the
// caller's buffer stays as it was.
TEST_F(ExportTest, DeviceNumberExportsRefuseAbsentAndOutOfRangeDevices) {
    // expected_opens is 1 for a device number in range whose open is tried and fails, and 0 for a
    // number refused before any open.
    struct Case {
        int device;
        int expected_opens;
    };
    // Device 3 lies in range but is absent in the default rig. 4, 15 and -1 fall outside 0-3.
    const Case cases[] = {{3, 1}, {4, 0}, {15, 0}, {-1, 0}};
    for (const Case& c : cases) {
        // Fresh buffers for each device number, so the checks at the end cover only that number's
        // three calls.
        Buffer info = untouched_buffer();
        std::array<char, 16> mac_text;
        mac_text.fill('?');
        const std::vector<ExportCall> calls = {
            {"GetAdapterInfo", [&] { return GetAdapterInfo(c.device, info.data()); }},
            {"GetMacAddr", [&] { return GetMacAddr(c.device, mac_text.data()); }},
            {"GetPortNumber", [&] { return GetPortNumber(c.device); }},
        };
        for (const ExportCall& entry : calls) {
            SCOPED_TRACE(std::string(entry.name) + " device " + std::to_string(c.device));
            // Reset before each call so opens are counted per call, not per device number.
            reset_counts();
            Output output;
            EXPECT_EQ(captured(output, entry.call), -1);
            EXPECT_EQ(counts().opens, c.expected_opens);
            EXPECT_EQ(counts().sends, 0);
            EXPECT_EQ(output.out, "");
            EXPECT_EQ(output.err, "");
        }
        EXPECT_TRUE(all_untouched(info.data(), info.size()));
        // All 16 characters must still be '?', so not even a terminator was written.
        EXPECT_EQ(std::string(mac_text.data(), mac_text.size()), std::string(16, '?'));
    }
}

TEST_F(ExportTest, DeviceNumberExportsAnswerForEachPresentDevice) {
    struct Case {
        int device;
        const char* name;
        std::int32_t port;
        const char* mac_text;
    };
    // Devices 1 and 2 are the two ports of one Twin board: port numbers 0 and 1, with the second
    // adapter name carrying a "#2" suffix.
    const Case cases[] = {
        {0, "Corvel 10G Fiber Network Adapter", 0, "000CD7001001"},
        {1, "Corvel Twin 1G Network Adapter", 0, "000CD7002001"},
        {2, "Corvel Twin 1G Network Adapter #2", 1, "000CD7002002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("device " + std::to_string(c.device));
        Buffer info = untouched_buffer();
        EXPECT_EQ(GetAdapterInfo(c.device, info.data()), 0);
        EXPECT_EQ(text_at(info, kAdapterName), c.name);
        // No byte past ADAPTERLIB_ADAPTER_INFO_SIZE may change, so the export writes at most that
        // record.
        EXPECT_TRUE(all_untouched(info.data() + ADAPTERLIB_ADAPTER_INFO_SIZE,
                                  info.size() - ADAPTERLIB_ADAPTER_INFO_SIZE));
        EXPECT_EQ(GetPortNumber(c.device), c.port);
        // Sized to ADAPTERLIB_MAC_TEXT_SIZE and zeroed, so the hex text and its terminator must
        // fit exactly.
        std::array<char, ADAPTERLIB_MAC_TEXT_SIZE> mac_text{};
        Output output;
        EXPECT_EQ(captured(output, [&] { return GetMacAddr(c.device, mac_text.data()); }), 0);
        EXPECT_STREQ(mac_text.data(), c.mac_text);
    }
    // These by-number calls never change which adapter is current; -1 means none was ever bound.
    EXPECT_EQ(current_device(), -1) << "by-number requests do not probe or select";
}

TEST_F(ExportTest, GetMacAddrWritesHexTextAndPrintsDashedAddress) {
    // Gives the first port of board 0 a known address before the rig starts, so device 0 reports
    // it.
    cvsim::RigConfig config = in_memory_default_config();
    cvsim::parse_mac("02:00:00:0A:0B:0C", &config.boards[0].ports[0].mac);
    start(config);

    std::array<char, 16> mac_text;
    mac_text.fill('?');
    Output output;
    EXPECT_EQ(captured(output, [&] { return GetMacAddr(0, mac_text.data()); }), 0);
    // Twelve uppercase hex digits with no separators, followed by the terminator at index 12.
    EXPECT_STREQ(mac_text.data(), "0200000A0B0C");
    // Index 13 still holds '?', so exactly 13 characters were written.
    EXPECT_EQ(mac_text[13], '?') << "nothing written past the terminator";
    // The same address goes to stdout with dashes and no trailing newline.
    EXPECT_EQ(output.out, "02-00-00-0A-0B-0C");
    EXPECT_EQ(output.err, "");
}

TEST_F(ExportTest, GetMacAddrIgnoresDriverStatusButFailsOnTransportFailure) {
    cvsim::FaultPlan status_plan;
    // The driver reports status 7 but still performs the query, so the reply carries the real
    // address and GetMacAddr returns 0 with it.
    status_plan.driver_status(kCmdQueryMac, 7).perform = true;
    rig().arm(status_plan);
    std::array<char, 16> mac_text{};
    Output output;
    EXPECT_EQ(captured(output, [&] { return GetMacAddr(0, mac_text.data()); }), 0);
    EXPECT_STREQ(mac_text.data(), "000CD7001001");
    EXPECT_EQ(output.out, "00-0C-D7-00-10-01");

    cvsim::FaultPlan transport_plan;
    // When the request itself fails, the export returns -1, prints one line on stdout rather than
    // stderr, and writes nothing into the buffer.
    transport_plan.fail_transport(kCmdQueryMac);
    rig().arm(transport_plan);
    mac_text.fill('?');
    EXPECT_EQ(captured(output, [&] { return GetMacAddr(0, mac_text.data()); }), -1);
    EXPECT_EQ(output.out, "IO CONTROL FAILED = 0x1f \n");
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(std::string(mac_text.data(), mac_text.size()), std::string(16, '?'));
}

// ---- adapter binding ----------------------------------------------------------

// Each bound export that only reads, called with an index that names no
// open device, works on adapter index 0, even when another adapter was
// current before.
TEST_F(ExportTest, ReadingExportsFallBackToAdapterZeroForIndexesOutOfRange) {
    // The buffers are shared across all indexes; this test checks only which adapter each call
    // binds, not what it writes.
    Buffer info = untouched_buffer();
    Buffer summary = untouched_buffer();
    Buffer word = untouched_buffer();
    // 7 and 4 are out of range, 3 is absent in the default rig, and -1 is negative. None names an
    // open device.
    for (const int index : {7, 4, 3, -1}) {
        const std::vector<ExportCall> calls = {
            {"GetBoardBiosVersion", [&] { return GetBoardBiosVersion(index, word.data()); }},
            {"GetBoardFirmwareVersion", [&] { return GetBoardFirmwareVersion(index, word.data()); }},
            {"GetBoardInfo", [&] { return GetBoardInfo(index, info.data(), summary.data()); }},
            {"GetDiagnosticsInfo", [&] { return GetDiagnosticsInfo(index, info.data()); }},
            {"GetLinkStatus", [&] { return GetLinkStatus(index); }},
        };
        for (const ExportCall& entry : calls) {
            SCOPED_TRACE(std::string(entry.name) + " index " + std::to_string(index));
            // Rebinding to device 1 before each call makes a switch to device 0 visible.
            ASSERT_EQ(bind_adapter(session(), 1), 0);
            ASSERT_EQ(current_device(), 1);
            reset_counts();
            Output output;
            // The result is ignored here. The call may fail, but it must still move the binding to
            // adapter 0.
            captured(output, entry.call);
            EXPECT_EQ(current_device(), 0);
            // Some exports may fail before sending anything. Whenever a request was sent, it must
            // have gone to device 0.
            if (counts().sends > 0) {
                EXPECT_EQ(rig().last_request().device, 0);
            }
        }
    }
}

// Work that changes or interrupts a board never lands on another one: an
// index that names no open device is refused before any request, on rigs
// with and without gaps in the device numbers.
TEST_F(ExportTest, WorkingExportsRefuseIndexesOfAbsentDevices) {
    // A fitting image exists, so a refused UpdateFlash is refused for its index and not for a
    // missing image.
    write_image(cvsim::ImageConfig{}, work_dir() / "images", kFiberImage);
    const std::string images = (work_dir() / "images").string();
    struct Rig {
        const char* name;
        cvsim::RigConfig config;
        std::vector<int> absent;
        int present;
    };
    // For each rig: device numbers that are absent there, and a present device that is bound
    // before each call to show that a refusal leaves the binding alone.
    const Rig rigs[] = {
        {"default", in_memory_default_config(), {3, 4, 7, -1}, 1},
        {"gap", in_memory_gap_config(), {1, 3, 4}, 2},
        {"device 3 only", in_memory_device3_config(), {0, 1, 2, 4}, 3},
    };
    for (const Rig& r : rigs) {
        start(r.config);
        std::vector<std::vector<std::uint8_t>> flashes;
        // Snapshot of every board's flash, compared once all refused calls are done.
        for (int b = 0; b < rig().board_count(); ++b) flashes.push_back(whole_flash(rig().board(b)));
        for (const int index : r.absent) {
            const std::vector<ExportCall> calls = {
                {"RunDiagTests", [&] { return RunDiagTests(index, 0xFF00u); }},
                {"UpdateFlash", [&] { return UpdateFlash(index, images.c_str()); }},
                {"RestoreBackupFlash", [&] { return RestoreBackupFlash(index, nullptr); }},
                {"SetMacAddr", [&] { return SetMacAddr(index, "021122A0FF01"); }},
                {"UpdateBios", [&] { return UpdateBios(index, "no_such_descriptor"); }},
            };
            for (const ExportCall& entry : calls) {
                SCOPED_TRACE(std::string(r.name) + " rig, " + entry.name + " index " + std::to_string(index));
                // Rebinding before each call keeps one refused call from influencing the next.
                ASSERT_EQ(bind_adapter(session(), r.present), 0);
                reset_counts();
                Output output;
                EXPECT_EQ(captured(output, entry.call), -1);
                EXPECT_EQ(counts().sends, 0);
                // The bound device is still the present one, so a refused working call never
                // rebinds.
                EXPECT_EQ(current_device(), r.present);
                EXPECT_EQ(output.out + output.err, "");
            }
        }
        // No byte of any board's flash changed.
        for (int b = 0; b < rig().board_count(); ++b) EXPECT_EQ(whole_flash(rig().board(b)), flashes[std::size_t(b)]);
    }
}

// With gaps, the index of each working export is the device number: the
// tests run on the port asked for, not on the first adapter.
TEST_F(ExportTest, RunDiagTestsReachesTheDeviceNamedByTheIndex) {
    // The highest device number in each rig is 2 in the gap rig and 3 in the device-3 rig. Neither
    // equals its position in the list of present devices.
    for (const auto& config : {in_memory_gap_config(), in_memory_device3_config()}) {
        start(config);
        const int device = rig().device_numbers().back();
        // Sets the port's control register result to 5. The mask below selects only that test, and
        // the request must reach this device.
        rig().port(device)->set_result(kTestControlRegister, 5);
        reset_counts();
        EXPECT_EQ(RunDiagTests(device, 1u << kTestControlRegister), 0) << "the control register test failed";
        EXPECT_EQ(rig().last_request().device, device);
    }
}

TEST_F(ExportTest, GetBoardInfoReportsTheBoardOfTheBoundAdapter) {
    // Index 7 falls back to adapter 0 and reports the Fiber serial. Indexes 1 and 2 are both ports
    // of the Twin board, so they report the same serial.
    const std::pair<int, const char*> cases[] = {{7, "MX7A0001"}, {0, "MX7A0001"}, {1, "MT8B0002"}, {2, "MT8B0002"}};
    for (const auto& [index, serial] : cases) {
        SCOPED_TRACE("index " + std::to_string(index));
        Buffer info = untouched_buffer();
        Buffer summary = untouched_buffer();
        Output output;
        EXPECT_EQ(captured(output, [&] { return GetBoardInfo(index, info.data(), summary.data()); }), 0);
        EXPECT_EQ(text_at(summary, kSummarySerial), serial);
        // The printed report must contain the serial line in exactly this form.
        EXPECT_NE(output.out.find(std::string(" Board Ser#   : ") + serial + "\n"), std::string::npos) << output.out;
        // Both records are written only up to their declared sizes.
        EXPECT_TRUE(all_untouched(info.data() + ADAPTERLIB_BOARD_INFO_SIZE, info.size() - ADAPTERLIB_BOARD_INFO_SIZE));
        EXPECT_TRUE(all_untouched(summary.data() + ADAPTERLIB_BOARD_SUMMARY_SIZE,
                                  summary.size() - ADAPTERLIB_BOARD_SUMMARY_SIZE));
    }
}

TEST_F(ExportTest, VersionExportsHandOutTheWordsOfTheBoundBoard) {
    Buffer word = untouched_buffer();
    Output output;
    // The four bytes hold the board's Version packed by Version::word, little-endian. Device 0 is
    // checked for firmware and device 1 for BIOS.
    EXPECT_EQ(captured(output, [&] { return GetBoardFirmwareVersion(0, word.data()); }), 0);
    EXPECT_EQ(word_of(word), (cvsim::Version{3, 4, 120}.word()));
    EXPECT_EQ(captured(output, [&] { return GetBoardBiosVersion(1, word.data()); }), 0);
    EXPECT_EQ(word_of(word), (cvsim::Version{1, 1, 3}.word()));
    // Only the first four bytes are written.
    EXPECT_TRUE(all_untouched(word.data() + 4, word.size() - 4));
}

TEST_F(ExportTest, LinkStatusFollowsTheLinkTestOfTheBoundAdapter) {
    // A result of 3 for the link test on port 0 makes GetLinkStatus return -1 for adapter 0 and
    // for index 7, which falls back to it. Adapter 1 still answers 0.
    rig().port(0)->set_result(kTestLink, 3);
    EXPECT_EQ(GetLinkStatus(0), -1);
    EXPECT_EQ(GetLinkStatus(7), -1) << "index 7 means adapter 0";
    EXPECT_EQ(GetLinkStatus(1), 0);
}

TEST_F(ExportTest, EveryAdapterExportFailsWhenNoDeviceIsOpen) {
    // With no device open, every listed export returns -1 and sends nothing, including those
    // called by device number and GetFirmwareFileVersion.
    start_without_devices();
    Buffer buffer = untouched_buffer();
    const std::vector<ExportCall> calls = {
        {"GetBoardBiosVersion", [&] { return GetBoardBiosVersion(0, buffer.data()); }},
        {"GetBoardFirmwareVersion", [&] { return GetBoardFirmwareVersion(0, buffer.data()); }},
        {"GetBoardInfo", [&] { return GetBoardInfo(0, buffer.data(), buffer.data()); }},
        {"GetDiagnosticsInfo", [&] { return GetDiagnosticsInfo(0, buffer.data()); }},
        {"GetLinkStatus", [] { return GetLinkStatus(0); }},
        {"RunDiagTests", [] { return RunDiagTests(0, 0xFFFFFFFFu); }},
        {"RestoreBackupFlash", [] { return RestoreBackupFlash(0, nullptr); }},
        {"RestoreBackupFlash with a file", [] { return RestoreBackupFlash(0, "flashbackup"); }},
        {"SetMacAddr", [] { return SetMacAddr(0, "021122A0FF01"); }},
        {"UpdateBios", [] { return UpdateBios(0, "descriptor"); }},
        {"UpdateFlash", [] { return UpdateFlash(0, "."); }},
        {"GetAdapterInfo", [&] { return GetAdapterInfo(0, buffer.data()); }},
        {"GetMacAddr", [&] { return GetMacAddr(0, reinterpret_cast<char*>(buffer.data())); }},
        {"GetPortNumber", [] { return GetPortNumber(0); }},
        {"GetFirmwareFileVersion",
         [&] { return GetFirmwareFileVersion(".", reinterpret_cast<std::int32_t*>(buffer.data())); }},
    };
    for (const ExportCall& entry : calls) {
        SCOPED_TRACE(entry.name);
        Output output;
        EXPECT_EQ(captured(output, entry.call), -1);
        EXPECT_EQ(counts().sends, 0);
    }
    // No failed call wrote anything into the shared buffer.
    EXPECT_TRUE(all_untouched(buffer.data(), buffer.size()));
}

// ---- exports without an adapter ---------------------------------------------

TEST_F(ExportTest, FlashProgressIsZeroAtLoadAndNeedsABuffer) {
    Buffer buffer = untouched_buffer();
    // Right after load the progress record is all zeros for ADAPTERLIB_PROGRESS_SIZE bytes, and
    // the bytes past it stay untouched.
    EXPECT_EQ(GetFlashProgressInfo(buffer.data()), 0);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + ADAPTERLIB_PROGRESS_SIZE, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(all_untouched(buffer.data() + ADAPTERLIB_PROGRESS_SIZE, buffer.size() - ADAPTERLIB_PROGRESS_SIZE));
    // A null buffer returns -1. Neither call opens or sends anything, because progress needs no
    // adapter.
    EXPECT_EQ(GetFlashProgressInfo(nullptr), -1);
    EXPECT_EQ(counts().opens, 0);
    EXPECT_EQ(counts().sends, 0);
}

TEST_F(ExportTest, WriteDiagnosticsLogDoesNothing) {
    // Snapshot of device 0's flash, so the check at the end proves the log call changed nothing on
    // the board.
    const std::vector<std::uint8_t> before = flash_of(0);
    Output output;
    EXPECT_EQ(captured(output, [] { return WriteDiagnosticsLog(); }), 0);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(counts().opens, 0);
    EXPECT_EQ(counts().sends, 0);
    // The working directory stays empty: no log file is created.
    EXPECT_TRUE(std::filesystem::is_empty(work_dir()));
    EXPECT_EQ(flash_of(0), before);
}

TEST_F(ExportTest, GetFirmwareFileVersionReadsTheImageForTheCurrentBoard) {
    cvsim::ImageConfig image;
    // Board type and serial are set to match the board on device 0, which is current at start, so
    // the image fits it.
    image.board_type = 11;
    image.serial = "MX7A0001";
    image.firmware = cvsim::Version{3, 6, 201};
    write_image(image, work_dir() / "images", kFiberImage);

    std::int32_t version = kUntouchedWord;
    Output output;
    const std::string directory = (work_dir() / "images").string();
    EXPECT_EQ(captured(output, [&] { return GetFirmwareFileVersion(directory.c_str(), &version); }), 0);
    // The version handed out is the image's firmware word, not the board's own version.
    EXPECT_EQ(std::uint32_t(version), image.firmware.word());
    // The name of the image file found is printed on stdout.
    EXPECT_EQ(output.out, "Rom Image        : fiber_romimage\n");
}

TEST_F(ExportTest, GetFirmwareFileVersionNeedsADirectoryAndAFittingImage) {
    // The image lies in the working directory, where a search would find it.
    cvsim::ImageConfig image;
    image.serial = "MX7A0001";
    // The fitting image lies in the working directory, so a null directory must be refused rather
    // than searched as the working directory.
    write_image(image, work_dir(), kFiberImage);
    std::int32_t version = kUntouchedWord;
    EXPECT_EQ(GetFirmwareFileVersion(nullptr, &version), -1);
    EXPECT_EQ(counts().sends, 0);

    Output output;
    const std::string empty_dir = (work_dir() / "empty").string();
    std::filesystem::create_directories(empty_dir);
    // An empty directory holds no image, so the call returns -1.
    EXPECT_EQ(captured(output, [&] { return GetFirmwareFileVersion(empty_dir.c_str(), &version); }), -1);
    ASSERT_EQ(bind_adapter(session(), 1), 0);  // Twin 1G: no image exists for it
    // With the Twin board bound, the only image found does not fit it. The call prints this
    // message, and version was written by none of the three calls.
    EXPECT_EQ(captured(output, [&] { return GetFirmwareFileVersion(work_dir().string().c_str(), &version); }), -1);
    EXPECT_EQ(output.err, "Bad Board Type - unknown rom image\n");
    EXPECT_EQ(version, kUntouchedWord);
}

// ---- restore, update and MAC orders --------------------------------------------

TEST_F(ExportTest, RestoreWithoutPathBindsAndChangesNothing) {
    // Snapshots of two boards, to prove a restore without a path writes no flash.
    const std::vector<std::uint8_t> fiber = flash_of(0);
    const std::vector<std::uint8_t> twin = flash_of(1);
    Output output;
    // A null path returns 0, binds device 1, prints nothing and issues no flash write.
    EXPECT_EQ(captured(output, [] { return RestoreBackupFlash(1, nullptr); }), 0);
    EXPECT_EQ(current_device(), 1);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(rig().command_count(kCmdFlashWrite), 0u);
    EXPECT_EQ(flash_of(0), fiber);
    EXPECT_EQ(flash_of(1), twin);
}

// The image check looks at the board the update is for, whichever board
// was current before the call.
TEST_F(ExportTest, UpdateFlashChecksTheImageOfTheBoardItUpdates) {
    write_image(cvsim::ImageConfig{}, work_dir() / "images", kFiberImage);
    const std::string images = (work_dir() / "images").string();
    const std::vector<std::uint8_t> fiber = flash_of(0);

    ASSERT_EQ(bind_adapter(session(), 0), 0);
    Output output;
    // With device 0 bound, an update for device 2 finds only the Fiber image. It returns 27 with
    // the board-type message and leaves device 2 current.
    EXPECT_EQ(captured(output, [&] { return UpdateFlash(2, images.c_str()); }), 27);
    EXPECT_EQ(output.err, "Bad Board Type - unknown rom image\n");
    EXPECT_EQ(current_device(), 2);

    ASSERT_EQ(bind_adapter(session(), 1), 0);
    const std::string empty_dir = (work_dir() / "empty").string();
    std::filesystem::create_directories(empty_dir);
    // An empty image directory gives 16 for device 0, and device 0 becomes current even though the
    // call fails.
    EXPECT_EQ(captured(output, [&] { return UpdateFlash(0, empty_dir.c_str()); }), 16);
    EXPECT_EQ(current_device(), 0);

    // Neither failed update wrote flash or created a backup file: there is no initbackup and no
    // name starting with flashbackup.
    EXPECT_EQ(rig().command_count(kCmdFlashWrite), 0u);
    EXPECT_EQ(flash_of(0), fiber);
    EXPECT_FALSE(std::filesystem::exists(work_dir() / "initbackup"));
    for (const auto& entry : std::filesystem::directory_iterator(work_dir()))
        EXPECT_NE(entry.path().filename().string().rfind("flashbackup", 0), 0u) << "no backup without a fitting image";
}

// On a rig with a gap, an update of the Cable board on device 2 finds the
// Cable image although the Fiber board on device 0 was current, and
// leaves the Fiber board's flash as it was.
TEST_F(ExportTest, UpdateFlashOnAGappedRigUpdatesOnlyTheBoardAsked) {
    start(in_memory_gap_config());
    cvsim::ImageConfig cable;
    // Board type and serial are set to match the Cable board on device 2 of the gap rig.
    cable.board_type = 15;
    cable.serial = "CK5A0023";
    cable.firmware = cvsim::Version{4, 2, 0};
    write_image(cable, work_dir() / "images", "cable_romimage");
    const std::string images = (work_dir() / "images").string();
    const std::vector<std::uint8_t> fiber = flash_of(0);

    ASSERT_EQ(bind_adapter(session(), 0), 0);
    Output output;
    // output.err is streamed only when the update does not return 0.
    EXPECT_EQ(captured(output, [&] { return UpdateFlash(2, images.c_str()); }), 0) << output.err;
    EXPECT_EQ(flash_of(0), fiber);
    std::uint8_t word[4] = {};
    // Reading the firmware word back from device 2 shows the Cable image's version 4.2.0.
    EXPECT_EQ(captured(output, [&] { return GetBoardFirmwareVersion(2, word); }), 0);
    EXPECT_EQ(std::uint32_t(word[0] | word[1] << 8 | word[2] << 16 | word[3] << 24),
              (cvsim::Version{4, 2, 0}.word()));
    // Every backup file name carries the Cable serial, so the backup was taken from the board that
    // was updated.
    for (const auto& entry : std::filesystem::directory_iterator(work_dir())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("flashbackup", 0) == 0) {
            EXPECT_EQ(name.rfind("flashbackup_CK5A0023", 0), 0u) << name;
        }
    }
}

TEST_F(ExportTest, SetMacAddrResults) {
    struct Case {
        int index;
        const char* text;
        std::int32_t expected;
    };
    // A group address and all zeros are refused with 24. Malformed text and index 7 give -1, and
    // index 7 does not fall back to adapter 0 the way the reading exports do.
    const Case refused[] = {
        {0, "010203040506", 24},       // group address
        {0, "000000000000", 24},       // all zeros
        {0, "02:11:22:A0:FF:01", -1},  // not 12 digits
        {0, "021122A0FG01", -1},       // not a hex digit
        {7, "021122A0FF01", -1},       // index 7 names no device
    };
    const std::vector<std::uint8_t> fiber = flash_of(0);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        Output output;
        EXPECT_EQ(captured(output, [&] { return SetMacAddr(c.index, c.text); }), c.expected);
    }
    // No refused case issued a flash write.
    EXPECT_EQ(rig().command_count(kCmdFlashWrite), 0u);
    EXPECT_EQ(flash_of(0), fiber);

    // Index 2 is the second port of the Twin 1G board: its slot is slot 1.
    const std::vector<std::uint8_t> before = flash_of(2);
    Output output;
    // Lowercase hex is accepted, and the success message prints the address in uppercase with
    // colons.
    EXPECT_EQ(captured(output, [] { return SetMacAddr(2, "021122a0ff01"); }), 0);
    EXPECT_NE(output.out.find("MAC Address 02:11:22:A0:FF:01 successfully written to the flash.\n"),
              std::string::npos)
        << output.out;
    const std::vector<std::uint8_t> after = flash_of(2);
    // The slot address is the user area base, plus the offset of the MAC slots, plus one slot size
    // for slot 1.
    const std::uint32_t slot1 = cvsim::kUserAreaAddress + cvsim::user_area::kMacSlots + cvsim::user_area::kMacSlotSize;
    // The slot stores the six address bytes in reverse order: 02 11 22 A0 FF 01 becomes 01 FF A0
    // 22 11 02. Bytes 6 and 7 keep their earlier values.
    const std::vector<std::uint8_t> expected = {0x01, 0xFF, 0xA0, 0x22, 0x11, 0x02, before[slot1 + 6], before[slot1 + 7]};
    EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + slot1, after.begin() + slot1 + 8), expected);
    // Slot 0, which belongs to the first port, is unchanged.
    const std::uint32_t slot0 = slot1 - cvsim::user_area::kMacSlotSize;
    EXPECT_TRUE(std::equal(after.begin() + slot0, after.begin() + slot1, before.begin() + slot0));
}

// The index is the device number: SetMacAddr writes the slot of the port
// behind that device, with gaps in the device numbers and when the two
// ports of one board carry one adapter name, and no other board changes.
TEST_F(ExportTest, SetMacAddrWritesThePortOfTheDeviceItsIndexNames) {
    cvsim::RigConfig one_name = in_memory_default_config();
    // Both ports of board 1 now share one name, so the port cannot be told apart by its adapter
    // name.
    for (cvsim::PortConfig& port : one_name.boards.at(1).ports) port.name = "Corvel Twin 1G Network Adapter";
    struct Case {
        const char* label;
        cvsim::RigConfig config;
        int index;
        int slot;
    };
    // slot is the port's position on its board: 0 for a first port and 1 for a second port.
    const Case cases[] = {
        {"gap, device 2", in_memory_gap_config(), 2, 0},
        {"device 3 only", in_memory_device3_config(), 3, 0},
        {"one name, first port", one_name, 1, 0},
        {"one name, second port", one_name, 2, 1},
    };
    const std::uint8_t mac[] = {0x02, 0x11, 0x22, 0xA0, 0xFF, 0x01};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        start(c.config);
        std::vector<std::vector<std::uint8_t>> before;
        for (int b = 0; b < rig().board_count(); ++b) before.push_back(whole_flash(rig().board(b)));
        Output output;
        EXPECT_EQ(captured(output, [&] { return SetMacAddr(c.index, "021122A0FF01"); }), 0) << output.err;
        EXPECT_EQ(output.err, "");
        const std::uint32_t slot = cvsim::kUserAreaAddress + cvsim::user_area::kMacSlots +
                                   std::uint32_t(c.slot) * cvsim::user_area::kMacSlotSize;
        const std::vector<std::uint8_t> after = flash_of(c.index);
        // Byte k of the slot must equal mac[5 - k], which is the reversed order.
        for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(after[slot + k], mac[5 - k]) << k;
        for (int b = 0; b < rig().board_count(); ++b) {
            // Boards are compared by address, which skips only the board behind the index.
            if (&rig().board(b) == &board_of(c.index)) continue;
            EXPECT_EQ(whole_flash(rig().board(b)), before[std::size_t(b)]) << "board " << b;
        }
    }
}

TEST_F(ExportTest, SetMacAddrOnABlankFlashStartIsNeverWrittenWithoutConsole) {
    // Puts 0xFFFFFFFF into the first flash word of board 0 before SetMacAddr runs.
    board_of(0).poke_flash_word(0, 0xFFFFFFFFu);
    Output output;
    EXPECT_EQ(captured(output, [] { return SetMacAddr(0, "021122A0FF01"); }), -1);
    // Both lines go to stderr, the call returns -1, and no flash write follows.
    EXPECT_EQ(output.err, "Flash verification failed. Bad flash!...\nWrong Input!!\n");
    EXPECT_EQ(rig().command_count(kCmdFlashWrite), 0u);
}

TEST_F(ExportTest, UpdateBiosRefusesAMissingDescriptor) {
    Output output;
    // A descriptor that cannot be opened gives 31 and two lines on stderr, and no flash write is
    // issued.
    EXPECT_EQ(captured(output, [] { return UpdateBios(0, "missing.txt"); }), 31);
    EXPECT_EQ(output.err, "Cannot open missing.txt for reading\nError in reading missing.txt\n");
    EXPECT_EQ(rig().command_count(kCmdFlashWrite), 0u);
}

}  // namespace
}  // namespace cv::exporttest
