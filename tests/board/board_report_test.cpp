// The board report in both forms, the summary record, the card-type check,
// the short summary and the version queries, against the simulated adapter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "board_records.h"
#include "board_report.h"
#include "expected_report.h"
#include "session.h"

namespace cv::boardtest {
namespace {

// The user area starts at 0x3E8000, so the serial lies at 0x3E881C, the firmware version at
// 0x3E8408 and the boot-ROM version at 0x3E883C.
constexpr std::uint32_t kSerialAddress = 0x3E8000 + 0x81C;
constexpr std::uint32_t kFirmwareVersionAddress = 0x3E8000 + 0x408;
constexpr std::uint32_t kBootRomVersionAddress = 0x3E8000 + 0x83C;
// Command numbers of transport requests, used to aim fault plans at register reads and flash word
// reads.
constexpr std::uint32_t kReadRegister = 1;
constexpr std::uint32_t kWriteRegister = 2;
constexpr std::uint32_t kReadFlashWord = 50;

// The console report of four_port_board() without the two cache lines.
std::string library_report() {
    std::string text = kFourPortReport;
    for (const char* line : {" Dax ICACHE   : OK, Enabled\n", " Dax DCACHE   : OK, But DISABLED!\n"}) {
        // Each cache line is removed where it first occurs; the library form prints the remaining
        // lines in the console order.
        text.erase(text.find(line), std::strlen(line));
    }
    return text;
}

// The report up to (not including) the line that starts with `marker`.
std::string report_before(const char* marker) {
    const std::string text = kFourPortReport;
    // A marker that is not found gives the whole report.
    return text.substr(0, text.find(marker));
}

std::vector<std::uint8_t> bytes_of(const std::string& text, std::size_t width) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // Zero-pads or cuts the text to the width of a fixed text field of the summary record.
    bytes.resize(width, 0);
    return bytes;
}

class BoardReportTest : public BoardTest {
protected:
    // The overload without a summary is the console form: it fills board_info_ and prints the
    // cache lines.
    std::int32_t console_report(Output& output) {
        return captured(output, [&] { return print_board_report(session_, board_info_); });
    }
    // With a summary record the library form runs and fills `summary` as well.
    std::int32_t library_report_into(Output& output, BoardSummaryRecord& summary) {
        return captured(output, [&] { return print_board_report(session_, board_info_, summary); });
    }

    // Receives the board-information record the console form reads from flash.
    BoardInfoRecord board_info_{};
};

TEST_F(BoardReportTest, ConsoleFormPrintsEveryLineOfAFourPortBoard) {
    start(four_port_board());
    Output output;
    EXPECT_EQ(console_report(output), 0);
    EXPECT_EQ(output.out, kFourPortReport);
    EXPECT_EQ(output.err, "");
    // The caller's board-information record is the flash record.
    EXPECT_EQ(record_u32(board_info_, kBiBoardType), 10u);
    EXPECT_EQ(record_u32(board_info_, kBiCrystalMhz), 25u);
    // The clock measurement waited 2000 ms of the rig's clock.
    EXPECT_EQ(rig().virtual_time_us(), 2000000u);
}

TEST_F(BoardReportTest, LibraryFormOmitsCacheLinesAndFillsEverySummaryField) {
    start(four_port_board());
    BoardSummaryRecord summary;
    // 0xEE in every byte makes any field the report leaves unwritten show up in the comparison.
    summary.fill(0xEE);
    Output output;
    EXPECT_EQ(library_report_into(output, summary), 0);
    EXPECT_EQ(output.out, library_report());
    EXPECT_EQ(output.err, "");

    // Expected layout: serial (32 bytes), chip revision (4), board name (256), seven little-endian
    // words (core MHz 500, memory MHz 150, crystal 25, DDR code 7, QDR MB 8, I-cache status 0,
    // D-cache status 1), the running firmware 3, 4, 120 as major, minor and a 16-bit little-endian
    // sub, then the fourth MAC as 12 hex digits and a NUL: 32 + 4 + 256 + 28 + 4 + 13 = 337 bytes.
    std::vector<std::uint8_t> expected = bytes_of("MX7A0001", 32);
    for (auto field : {bytes_of("A2", 4), bytes_of("Four 1G", 256)}) expected.insert(expected.end(), field.begin(), field.end());
    for (std::uint32_t word : {500u, 150u, 25u, 7u, 8u, 0u, 1u}) {
        for (int i = 0; i < 4; ++i) expected.push_back(std::uint8_t(word >> (8 * i)));
    }
    for (std::uint8_t byte : {3, 4, 120, 0}) expected.push_back(byte);
    const std::vector<std::uint8_t> mac = bytes_of("000CD7ABCDEF", 13);
    expected.insert(expected.end(), mac.begin(), mac.end());
    ASSERT_EQ(expected.size(), kBoardSummarySize);
    EXPECT_EQ(std::vector<std::uint8_t>(summary.begin(), summary.end()), expected);
}

// The four-byte revision field can only hold "Unk" and a NUL, and the 13-byte MAC text is zeroed
// rather than left at 0xEE.
TEST_F(BoardReportTest, UnknownBoardTypeHasNoMacLinesUnkRevisionAndZeroMacText) {
    cvsim::BoardConfig config = four_port_board();
    config.board_type = 7;
    config.chip_revision = 1;
    start(config);
    BoardSummaryRecord summary;
    summary.fill(0xEE);
    Output output;
    EXPECT_EQ(library_report_into(output, summary), 0);
    EXPECT_EQ(output.out, testsupport::board_report_text({.chip_revision = "Unknown",
                                                          .board_type = "7 (Unknown)",
                                                          .memory_mhz = 150,
                                                          .qdr = "8 MB, ECC Disabled",
                                                          .icache = "",
                                                          .dcache = ""}));
    EXPECT_EQ(std::memcmp(summary.data() + kBsChipRevision, "Unk\0", 4), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(summary.begin() + kBsBoardName, summary.begin() + kBsBoardName + 256),
              bytes_of("Unknown", 256));
    EXPECT_EQ(std::vector<std::uint8_t>(summary.begin() + kBsMacText, summary.end()),
              std::vector<std::uint8_t>(13, 0));
}

struct SerialCase {
    const char* label;
    std::vector<std::uint8_t> field;  // the 32 bytes at 0x3E881C
    const char* printed;
};

class ReportSerialTest : public BoardReportTest, public testing::WithParamInterface<SerialCase> {};

TEST_P(ReportSerialTest, PrintsAndStoresTheSerialOrInvalid) {
    start(four_port_board());
    // The serial field is overwritten in flash after start() and before the report reads the user
    // area.
    poke(kSerialAddress, GetParam().field);
    BoardSummaryRecord summary{};
    Output output;
    ASSERT_EQ(library_report_into(output, summary), 0);
    EXPECT_NE(output.out.find(std::string(" Board Ser#   : ") + GetParam().printed + "\n"), std::string::npos)
        << output.out;
    // The summary stores the printed text, so an invalid serial is kept as the word INVALID padded
    // with zeros.
    EXPECT_EQ(std::vector<std::uint8_t>(summary.begin(), summary.begin() + 32), bytes_of(GetParam().printed, 32));
}

std::vector<std::uint8_t> serial_field(const std::string& text, std::uint8_t fill) {
    std::vector<std::uint8_t> field(text.begin(), text.end());
    field.resize(32, fill);
    return field;
}

// "MX\x01" "7" is split because a hex escape takes every hex digit that follows and '7' would join
// it; std::string("AB12\0", 5) keeps its NUL because the length is given, and the 'Q' fill after
// it is ignored.
INSTANTIATE_TEST_SUITE_P(
    Serials, ReportSerialTest,
    testing::Values(SerialCase{"FourPrintableThenNul", serial_field(std::string("AB12\0", 5), 'Q'), "AB12"},
                    SerialCase{"ThirtyTwoPrintableNoNul", serial_field(std::string(32, 'S'), 0), "INVALID"},
                    SerialCase{"ByteOneBeforeNul", serial_field(std::string("MX\x01" "7", 4), 0), "INVALID"}),
    [](const testing::TestParamInfo<SerialCase>& info) { return std::string(info.param.label); });

struct CounterCase {
    const char* label;
    std::uint32_t first;   // counter reading before the wait
    std::uint32_t second;  // and after it
    std::uint32_t mhz;
};

class CoreClockTest : public BoardReportTest, public testing::WithParamInterface<CounterCase> {};

// script_counter supplies the two counter readings around the wait; the MHz is the count between
// them divided by 2,000,000, e.g. 250,001,000 - 1000 = 250,000,000 gives 125. The printed line and
// the summary's core-clock word must both show it.
TEST_P(CoreClockTest, CountsOverTheWaitInThirtyTwoBits) {
    start(four_port_board());
    board().script_counter({GetParam().first, GetParam().second});
    BoardSummaryRecord summary{};
    Output output;
    ASSERT_EQ(library_report_into(output, summary), 0);
    EXPECT_NE(output.out.find(" Core clock   : " + std::to_string(GetParam().mhz) + " MHz\n"), std::string::npos)
        << output.out;
    EXPECT_EQ(record_u32(summary, kBsCoreClockMhz), GetParam().mhz);
}

// The division truncates, so 1,999,999 counts give 0 MHz, and a stopped counter's 4,294,967,295
// counts give 2147.
INSTANTIATE_TEST_SUITE_P(
    Counters, CoreClockTest,
    testing::Values(
        // 255 below 0xFFFFFFFF, then 250,000,000: 250,000,255 counts.
        CounterCase{"WrappedTo250000000", 0xFFFFFFFFu - 255, 250000000, 125},
        // A wrapped count runs from the first reading up to all ones and on
        // from 0, one short of the ticks: 250,000,000 ticks give 124 MHz.
        CounterCase{"WrappedCountIsOneShort", 0xFFFFFFFFu - 255, 249999744, 124},
        CounterCase{"NoWrap", 1000, 250001000, 125},
        CounterCase{"NoWrapJustBelowOneMhz", 5, 1999999 + 5, 0},
        // Equal readings take the wrap branch: 0xFFFFFFFF counts.
        CounterCase{"StoppedCounter", 1234, 1234, 2147}),
    [](const testing::TestParamInfo<CounterCase>& info) { return std::string(info.param.label); });

TEST_F(BoardReportTest, MemoryClockAndSizesUseUnsignedArithmetic) {
    cvsim::BoardConfig config = four_port_board();
    config.mem_divider = 0xF3;      // low four bits: 3
    config.image.crystal_mhz = 33;  // 33 x 13 / 2 = 214
    config.image.ddr_code = 0x25;   // low five bits: 5 -> 64 MB; the summary keeps 0x25
    config.image.qdr_code = 0x3F;   // 2 << 31 wraps to 0
    start(config);
    BoardSummaryRecord summary{};
    Output output;
    ASSERT_EQ(library_report_into(output, summary), 0);
    // One search covers four consecutive lines, so their order and adjacency are checked too.
    EXPECT_NE(output.out.find(" Mem  clock   : 214 MHz\n Crystal freq : 33 MHz\n"
                              " DDR size     : 64 MB, ECC Enabled\n QDR size     : 0 MB, ECC Disabled\n"),
              std::string::npos)
        << output.out;
    EXPECT_EQ(record_u32(summary, kBsDdrSizeCode), 0x25u);
    EXPECT_EQ(record_u32(summary, kBsQdrSizeMb), 0u);
}

// A register request of the console report that fails: the report ends at
// once, after what it printed before that request.
struct RegisterFailure {
    const char* label;
    std::uint32_t address;
    std::uint32_t skip;        // matching requests let through first
    const char* printed_upto;  // the report line the failure comes before
};

class ConsoleRegisterFailureTest : public BoardReportTest,
                                   public testing::WithParamInterface<RegisterFailure> {};

// fail_transport fails read-register requests in the address range [address, address]; `skip` lets
// that many matching requests through first, so skip 1 at 0x08800220 fails the second counter
// reading.
TEST_P(ConsoleRegisterFailureTest, TransportFailureEndsTheReportAtOnce) {
    start(four_port_board());
    cvsim::FaultPlan plan;
    plan.fail_transport(kReadRegister, GetParam().address, GetParam().address).skip = GetParam().skip;
    arm(plan);
    Output output;
    EXPECT_EQ(console_report(output), -1);
    EXPECT_EQ(output.out, report_before(GetParam().printed_upto) + "IO CONTROL FAILED = 0x1f \n");
    EXPECT_EQ(output.err, "");
    // Nothing is read after the failed request.
    EXPECT_EQ(rig().last_request().address(), GetParam().address);
}

// Some registers are all read before the line they feed is printed: both counter readings before "
// Core clock", both cache registers before " Dax ICACHE", and all three firmware registers before
// " Firmware ver.", so a failure on any of them cuts the report at the same place.
INSTANTIATE_TEST_SUITE_P(
    Registers, ConsoleRegisterFailureTest,
    testing::Values(RegisterFailure{"ChipRevision", 0x06100008, 0, " Chip Rev"},
                    RegisterFailure{"FirstCounterReading", 0x08800220, 0, " Core clock"},
                    RegisterFailure{"SecondCounterReading", 0x08800220, 1, " Core clock"},
                    RegisterFailure{"MemoryClockDivider", 0x09300024, 0, " Mem  clock"},
                    RegisterFailure{"DdrControl", 0x06200000, 0, " DDR size"},
                    RegisterFailure{"QdrControl", 0x07D00000, 0, " QDR size"},
                    RegisterFailure{"InstructionCache", 0x0760004C, 0, " Dax ICACHE"},
                    RegisterFailure{"DataCache", 0x0750004C, 0, " Dax ICACHE"},
                    RegisterFailure{"FirmwareMajor", 0x08202150, 0, " Firmware ver."},
                    RegisterFailure{"FirmwareMinor", 0x08202154, 0, " Firmware ver."},
                    RegisterFailure{"FirmwareSub", 0x08202158, 0, " Firmware ver."}),
    [](const testing::TestParamInfo<RegisterFailure>& info) { return std::string(info.param.label); });

TEST_F(BoardReportTest, ConsoleFormStopsOnANonZeroDriverStatusToo) {
    start(four_port_board());
    cvsim::FaultPlan plan;
    // The QDR control read is carried out yet answered with driver status 7; the console form
    // takes that as a failure and returns -1, but prints no "IO CONTROL FAILED" line, unlike a
    // transport failure.
    plan.driver_status_at(kReadRegister, 7, 0x07D00000).perform = true;
    arm(plan);
    Output output;
    EXPECT_EQ(console_report(output), -1);
    EXPECT_EQ(output.out, report_before(" QDR size"));
}

// The library form goes on after both kinds of failure and returns 0: a transport failure prints
// its "IO CONTROL FAILED" line and leaves the word at 0, while a non-zero status keeps the value
// the request delivered.
TEST_F(BoardReportTest, LibraryFormCarriesOnWithTheWordItHolds) {
    start(four_port_board());
    cvsim::FaultPlan plan;
    plan.fail_transport(kReadRegister, 0x06100008, 0x06100008);
    plan.driver_status_at(kReadRegister, 7, 0x0750004C).perform = true;
    arm(plan);
    BoardSummaryRecord summary{};
    Output output;
    EXPECT_EQ(library_report_into(output, summary), 0);
    // The failed revision read leaves 0: "A0".
    std::string expected = library_report();
    // 19 is the length of " Chip Rev     : A2\n"; the failure line comes just before the revision
    // line.
    expected.replace(expected.find(" Chip Rev     : A2\n"), 19, "IO CONTROL FAILED = 0x1f \n Chip Rev     : A0\n");
    EXPECT_EQ(output.out, expected);
    EXPECT_EQ(std::memcmp(summary.data() + kBsChipRevision, "A0\0\0", 4), 0);
    // The data-cache read answered with status 7 still delivered its value.
    EXPECT_EQ(record_u32(summary, kBsDcacheStatus), std::uint32_t(kCacheDisabledOk));
}

struct RecordFailure {
    const char* label;
    std::uint32_t word_address;  // 0: the flash lock is never granted
    const char* message;
};

class ReportRecordFailureTest : public BoardReportTest, public testing::WithParamInterface<RecordFailure> {};

TEST_P(ReportRecordFailureTest, BothFormsFailWithTheRecordMessage) {
    start(four_port_board());
    cvsim::FaultPlan plan;
    // A word address of 0 selects a flash lock held forever instead of a failed word read.
    if (GetParam().word_address != 0)
        plan.fail_word_read(GetParam().word_address);
    else
        plan.board_faults.flash_lock_held_for = cvsim::kForever;
    arm(plan);

    Output output;
    // On a record failure each form returns -1 and prints only its message, on stderr.
    EXPECT_EQ(console_report(output), -1);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, GetParam().message);

    BoardSummaryRecord summary;
    summary.fill(0xEE);
    // captured() refills `output` for each call, so the second form's text is checked on its own.
    EXPECT_EQ(library_report_into(output, summary), -1);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, GetParam().message);
    // A failed record read writes nothing into the summary, so every byte still holds 0xEE.
    EXPECT_EQ(summary, [] { BoardSummaryRecord r; r.fill(0xEE); return r; }());
    // The host's flash lock is released even after a failed record read.
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

// The board-info record spans words 0x4000 to 0x4130 and the user area ends with the word at
// 0x3E883C; a refused lock gives the board-info message.
INSTANTIATE_TEST_SUITE_P(
    Records, ReportRecordFailureTest,
    testing::Values(
        RecordFailure{"BoardInfoFirstWord", 0x4000, "Cannot read board info from flash. Exiting.\n"},
        RecordFailure{"BoardInfoLastWord", 0x4130, "Cannot read board info from flash. Exiting.\n"},
        RecordFailure{"UserAreaLastWord", 0x3E883C, "Cannot read user area from flash. Exiting.\n"},
        RecordFailure{"FlashLockNeverGranted", 0, "Cannot read board info from flash. Exiting.\n"}),
    [](const testing::TestParamInfo<RecordFailure>& info) { return std::string(info.param.label); });

// Word 0x4008 of flash holds the board type and each row rewrites it before get_port_count reads
// it: known types return their port count silently, unknown ones return -1 with the type in
// upper-case hex on stderr.
TEST_F(BoardReportTest, PortCountOfKnownAndUnknownBoards) {
    struct Row {
        std::uint32_t type;
        std::int32_t result;
        const char* err;
    };
    const Row rows[] = {
        {10, 4, ""},
        {15, 1, ""},
        {14, 2, ""},
        {7, -1, "Type of card is unknown 0x7\nBoardinfo of card is probably corrupted\n"},
        {0xAB, -1, "Type of card is unknown 0xAB\nBoardinfo of card is probably corrupted\n"},
    };
    start(four_port_board());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        poke_word(0x4008, row.type);
        Output output;
        EXPECT_EQ(captured(output, [this] { return get_port_count(session_); }), row.result);
        EXPECT_EQ(output.out, "");
        EXPECT_EQ(output.err, row.err);
    }
}

TEST_F(BoardReportTest, PortCountFailsWhenTheRecordCannotBeRead) {
    start(four_port_board());
    cvsim::FaultPlan plan;
    plan.fail_word_read(0x4000);
    arm(plan);
    Output output;
    EXPECT_EQ(captured(output, [this] { return get_port_count(session_); }), -1);
    // This message differs from the report's "Cannot read board info" text.
    EXPECT_EQ(output.err, "Cannot read Boardinfo of the card\n");
}

class BoardSummaryTest : public BoardReportTest {
protected:
    // The board's user area as the firmware update holds it in memory.
    UserAreaRecord user_area() {
        UserAreaRecord record{};
        // Copies the user area straight out of the simulated flash at kUserAreaAddress, sending no
        // request.
        std::memcpy(record.data(), board().flash_data() + kUserAreaAddress, record.size());
        return record;
    }
    std::int32_t summary(Output& output, const UserAreaRecord& record) {
        return captured(output, [&] { return print_board_summary(session_, record); });
    }
};

// The version is changed only in the in-memory record, and 3.4.1234 is printed, so the summary
// takes it from the record; the number of MAC lines follows the board type, which is read from
// flash.
TEST_F(BoardSummaryTest, PrintsTypeVersionMacsAndSerial) {
    start(four_port_board());
    UserAreaRecord record = user_area();
    store_u32(record, kUaFirmwareVersion, 0x04D20403);
    Output output;
    EXPECT_EQ(summary(output, record), 0);
    EXPECT_EQ(output.out,
              "Board Type       : Four 1G\n"
              "Firmware Version : 3.4.1234\n"
              "MAC Address 0    : 00:0C:D7:00:10:01 \n"
              "MAC Address 1    : 00:0C:D7:00:10:02 \n"
              "MAC Address 2    : 00:0C:D7:00:10:03 \n"
              "MAC Address 3    : 00:0C:D7:AB:CD:EF \n"
              "Serial Number    : MX7A0001\n");
    EXPECT_EQ(output.err, "");
    // The flash lock is released once the summary is done.
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

// Type 11 has one port, so only MAC 0 is printed; a serial without a NUL is printed as all 32
// bytes, unlike the report, which prints INVALID.
TEST_F(BoardSummaryTest, SerialWithoutNulPrintsAllThirtyTwoBytes) {
    cvsim::BoardConfig config = four_port_board();
    config.board_type = 11;
    start(config);
    UserAreaRecord record = user_area();
    std::memset(record.data() + kUaSerialNumber, 'S', 32);
    record[kUaSerialNumber + 32] = 'X';  // the boot-ROM version that follows is not part of it
    Output output;
    EXPECT_EQ(summary(output, record), 0);
    EXPECT_EQ(output.out,
              "Board Type       : 10G Fiber\n"
              "Firmware Version : 3.4.120\n"
              "MAC Address 0    : 00:0C:D7:00:10:01 \n"
              "Serial Number    : " + std::string(32, 'S') + "\n");
}

// Failing to read the board type returns 31 with the error on stderr; the transport failure also
// prints its "IO CONTROL FAILED" line on stdout, while a refused lock prints nothing there.
// disarm() ends each plan before the next pass arms its own.
TEST_F(BoardSummaryTest, BoardTypeUnreadableGives31) {
    start(four_port_board());
    const UserAreaRecord record = user_area();
    for (bool lock_refused : {false, true}) {
        SCOPED_TRACE(lock_refused);
        cvsim::FaultPlan plan;
        if (lock_refused)
            plan.board_faults.flash_lock_held_for = cvsim::kForever;
        else
            plan.fail_transport(kReadFlashWord, 0x4008, 0x4008);
        arm(plan);
        Output output;
        EXPECT_EQ(summary(output, record), 31);
        EXPECT_EQ(output.err, "Cannot get boardtype from flash\n");
        EXPECT_EQ(output.out, lock_refused ? "" : "IO CONTROL FAILED = 0x1f \n");
        EXPECT_FALSE(board().flash_lock.held_by_host);
        rig().disarm();
    }
}

// An unknown type makes the port count fail after the Board Type and Firmware Version lines; the
// summary returns 12, and stderr carries the port-count messages.
TEST_F(BoardSummaryTest, PortCountUnreadableGives12AfterTheHeadLines) {
    cvsim::BoardConfig config = four_port_board();
    config.board_type = 7;
    start(config);
    Output output;
    EXPECT_EQ(summary(output, user_area()), 12);
    EXPECT_EQ(output.out, "Board Type       : Unknown\nFirmware Version : 3.4.120\n");
    EXPECT_EQ(output.err, "Type of card is unknown 0x7\nBoardinfo of card is probably corrupted\n");
}

// Each query prints the decoded word and stores the raw word in `version`: 0x00070201 reads major
// 1, minor 2, sub 7.
TEST_F(BoardReportTest, VersionQueriesPrintAndHandBackTheWord) {
    start(four_port_board());
    poke_word(kFirmwareVersionAddress, 0x04D20403);
    poke_word(kBootRomVersionAddress, 0x00070201);
    std::uint32_t version = 0xDEAD;
    Output output;
    EXPECT_EQ(captured(output, [&] { return get_board_firmware_version(session_, version); }), 0);
    EXPECT_EQ(output.out, "Firmware version: 3.4.1234\n");
    EXPECT_EQ(version, 0x04D20403u);
    EXPECT_EQ(captured(output, [&] { return get_board_bios_version(session_, version); }), 0);
    EXPECT_EQ(output.out, "Bios version: 1.2.7\n");
    EXPECT_EQ(version, 0x00070201u);
}

// An all-ones firmware word is printed as it stands but handed back as 0; the boot-ROM word is
// handed back unchanged.
TEST_F(BoardReportTest, AllOnesFirmwareVersionBecomesZeroButBootRomStaysAllOnes) {
    start(four_port_board());
    poke_word(kFirmwareVersionAddress, 0xFFFFFFFF);
    poke_word(kBootRomVersionAddress, 0xFFFFFFFF);
    std::uint32_t version = 0xDEAD;
    Output output;
    EXPECT_EQ(captured(output, [&] { return get_board_firmware_version(session_, version); }), 0);
    EXPECT_EQ(output.out, "Firmware version: 255.255.65535\n");
    EXPECT_EQ(version, 0u);
    EXPECT_EQ(captured(output, [&] { return get_board_bios_version(session_, version); }), 0);
    EXPECT_EQ(output.out, "Bios version: 255.255.65535\n");
    EXPECT_EQ(version, 0xFFFFFFFFu);
}

// A refused flash lock makes both queries return 9 and a failed read of the word at 0x3E8100 makes
// them return -1; either way nothing is printed and `version` keeps 0xDEAD.
TEST_F(BoardReportTest, VersionQueriesReturnTheFlashReadCode) {
    start(four_port_board());
    struct Row {
        bool lock_refused;
        std::int32_t code;
    };
    for (Row row : {Row{true, 9}, Row{false, -1}}) {
        SCOPED_TRACE(row.code);
        cvsim::FaultPlan plan;
        if (row.lock_refused)
            plan.board_faults.flash_lock_held_for = cvsim::kForever;
        else
            plan.fail_word_read(0x3E8100);
        arm(plan);
        std::uint32_t version = 0xDEAD;
        Output output;
        EXPECT_EQ(captured(output, [&] { return get_board_firmware_version(session_, version); }), row.code);
        EXPECT_EQ(captured(output, [&] { return get_board_bios_version(session_, version); }), row.code);
        EXPECT_EQ(output.out, "");
        EXPECT_EQ(version, 0xDEADu);
        rig().disarm();
    }
}

}  // namespace
}  // namespace cv::boardtest
