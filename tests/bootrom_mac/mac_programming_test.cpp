// MAC address programming: text and address rules, the slot rewrite of
// sector 62 on one- and two-port boards, the blank-flash prompt, and every
// failure around the erase.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bootrom_mac_fixture.h"
#include "digest_rewrite.h"
#include "digest_table.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "flash_verify.h"
#include "interceptor_transport.h"
#include "mac_programming.h"
#include "session.h"

namespace cv {
namespace {

using bmtest::capture;
using bmtest::Output;

// Drives the MAC programming entry points (parse_mac_text, validate_mac, set_mac_addr,
// set_mac_address, check_flash_before_write and write_mac_slot) against a simulated adapter. Each
// test checks return codes, console text, flash contents and the files left in the working
// directory. The fixtures seal sector 62 and snapshot it, so a test can assert either an exact
// rewrite or that nothing was erased or written. Fault plans, lock takeovers, interceptors and
// folder changes cut a rewrite at chosen points. Later runs then show that a journal in the
// working directory completes the cut sector only when it fits the same board and firmware, in the
// cases shown. Tests that change the working directory return to test_directory() before the next
// step depends on it.
constexpr std::uint32_t kSlots = kUserAreaAddress + 0x418;
// Text form of kMac: parsing it must give kMac byte for byte, with 02 first.
const std::string kMacText = "021122A0FF01";
const MacAddress kMac = {0x02, 0x11, 0x22, 0xA0, 0xFF, 0x01};
// Expected as the last stdout line of a successful write; it is absent when the final digest check
// fails.
const std::string kWritten = "MAC Address 02:11:22:A0:FF:01 successfully written to the flash.\n";
// Final stderr line of failures past text parsing; parse errors, a null text and an absent device
// end without it, as the refusal cases show.
const std::string kNotWritten = "Failed to write MAC Address to the flash.\n";

// ---- text and address rules ------------------------------------------------------

struct MacTextCase {
    // Used as the test name suffix as is, so it must be a valid identifier.
    const char* name;
    const char* text;
    // 0 on success; every rejected text here gives -1.
    std::int32_t result;
    // Compared only when result is 0; the failing cases give {} and it is ignored.
    MacAddress mac;
    // Exact stderr text, empty when parsing succeeds.
    std::string err;
};

// A plain parameterised test with no board fixture: parse_mac_text only gets a fresh Session.
class MacTextTest : public testing::TestWithParam<MacTextCase> {};

TEST_P(MacTextTest, ParsesAsDocumented) {
    const MacTextCase& c = GetParam();
    Session session;
    // Zeroed, so a success case that stored no bytes would fail the comparison with kMac.
    MacAddress mac{};
    std::int32_t result = 0;
    // capture returns what the lambda printed; result is assigned inside the lambda so the return
    // value is kept.
    const Output output = capture([&] { result = parse_mac_text(session, c.text, mac); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(output.err, c.err);
    if (c.result == 0) {
        EXPECT_EQ(mac, c.mac);
    }
}

// The same message for any wrong length: the colon form has 17 characters, the short text 11 and
// the empty one 0.
const std::string kLengthError = "Bad Mac address. Must be 12 hex digits\n";

// Lower-case digits give the same bytes as upper case. A space or a non-hex letter inside a
// 12-character text is a digit error, not a length error.
INSTANTIATE_TEST_SUITE_P(
    Texts, MacTextTest,
    testing::Values(MacTextCase{"UpperCase", "021122A0FF01", 0, kMac, ""},
                    MacTextCase{"LowerCase", "021122a0ff01", 0, kMac, ""},
                    MacTextCase{"WithColons", "02:11:22:A0:FF:01", -1, {}, kLengthError},
                    MacTextCase{"ElevenDigits", "021122A0FF0", -1, {}, kLengthError},
                    MacTextCase{"Empty", "", -1, {}, kLengthError},
                    MacTextCase{"BadDigit", "021122A0FG01", -1, {}, "Bad digit in MAC Address\n"},
                    MacTextCase{"BlankDigit", "021122A0FF 1", -1, {}, "Bad digit in MAC Address\n"}),
    [](const testing::TestParamInfo<MacTextCase>& info) { return std::string(info.param.name); });

// Bit 0 of the first byte decides group addresses: first bytes 0x01 and 0xFF fail, while 0xFE and
// 0x02 pass. All zeros are refused, but one set bit in the last byte (00…01) is enough to pass.
TEST(MacRules, GroupAndAllZeroAddressesAreRefused) {
    EXPECT_TRUE(validate_mac(kMac));
    EXPECT_TRUE(validate_mac({0x00, 0x00, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_TRUE(validate_mac({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(validate_mac({0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
    EXPECT_FALSE(validate_mac({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(validate_mac({0, 0, 0, 0, 0, 0}));
}

// ---- the rewrite on the simulated adapter -----------------------------------------

class MacProgrammingTest : public bmtest::BootMacTest {
protected:
    // Sets bytes 6 and 7 of slot 0 to the 0xBEEF pattern and reseals sector 62. It then snapshots
    // the sector and the board data, so every comparison starts from this sealed state.
    void SetUp() override {
        BootMacTest::SetUp();
        // Slot bytes 6 and 7 are not the address: the write keeps them.
        board().poke_flash_word(kSlots + 4, 0xBEEF0000 | (board().peek_flash_word(kSlots + 4) & 0xFFFF));
        // Resealed after the poke so the sector matches its digest before any test runs; the
        // journal tests show that a mismatch makes the flow look for a journal.
        flashtest::seal_user_sector(board());
        // Baseline for expect_untouched; tests that change the flash on purpose refresh it.
        sector62_ = flash_bytes(kUserSectorAddress, kSectorSize);
        // Parsed areas (VPD, reserved, serial, slots), used to check what a rewrite kept.
        data_ = board_data(board());
    }

    // Calls set_mac_addr by device index and stores both streams in *output. The value -2 remains
    // only if the call never ran, and no tested result of the flow takes that value.
    std::int32_t set(std::int32_t index, const char* text, Output* output) {
        std::int32_t result = -2;
        *output = capture([&] { result = set_mac_addr(session_, index, text); });
        return result;
    }
    // The slot as flash bytes.
    std::vector<std::uint8_t> slot(cvsim::Board& b, int port) {
        // Slots are 8 bytes each from kSlots, one per port, so port 1's slot starts at kSlots + 8.
        // Bytes 0-5 hold the address reversed, and bytes 6 and 7 are kept by the write.
        const std::uint8_t* p = b.flash_data() + kSlots + 8 * port;
        return std::vector<std::uint8_t>(p, p + 8);
    }
    // Sector 62 of `board` as a write of `mac` into `port`'s slot leaves it
    // (every rewrite seals the sector with its own digest).
    static std::vector<std::uint8_t> expected_sector62(cvsim::Board& b, int port, const MacAddress& mac) {
        std::vector<std::uint8_t> sector(kSectorSize, 0xFF);
        // Copies one area to the same offset from kUserSectorAddress that it has in the flash.
        const auto place = [&](std::uint32_t address, std::uint32_t size) {
            std::copy_n(b.flash_data() + address, size, sector.begin() + (address - kUserSectorAddress));
        };
        place(kUserAreaAddress, kUserAreaSize);
        place(kVpdAddress, kVpdSize);
        place(kReservedAddress, kReservedSize);
        // k counts from the slot start, and mac[5 - k] puts the last address byte first.
        for (int k = 0; k < 6; ++k) sector[kSlots - kUserSectorAddress + 8 * port + k] = mac[5 - k];
        // Recomputes the digest over the image, so the expectation includes the digest entry the
        // flow writes.
        flashtest::seal_user_sector_image(sector);
        return sector;
    }
    // On top of sector 62 matching the snapshot, requires that no word was written and no sector
    // erased since the counters were last reset.
    void expect_untouched() {
        EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), sector62_);
        EXPECT_EQ(board().flash_stats.word_writes, 0u);
        EXPECT_EQ(board().flash().stats.sector_erases, 0u);
        expect_flash_safe(board());
    }
    // Sector 62 of `b` with its own digest slot taken from `reference`.
    static std::vector<std::uint8_t> with_digest_of(cvsim::Board& b, const std::vector<std::uint8_t>& reference) {
        std::vector<std::uint8_t> sector(b.flash_data() + kUserSectorAddress,
                                         b.flash_data() + kUserSectorAddress + kSectorSize);
        // Entry 62 of a table of 16-byte entries at kUserAreaAddress, 62 * 16 = 992 bytes in,
        // taken relative to the sector start.
        const std::uint32_t own = kUserAreaAddress + 62 * 16 - kUserSectorAddress;
        std::copy_n(reference.begin() + own, 16, sector.begin() + own);
        return sector;
    }
    // The areas exist in the recovery file whatever the flash holds now.
    void expect_recovery_file(const std::vector<std::uint8_t>& expected) {
        // Reads from the current working directory, so the call must be made in the folder where
        // the flow ran.
        EXPECT_EQ(bmtest::read_file("sector62recovery.bin"), expected);
    }

    // Sector 62 bytes taken right after SetUp's seal.
    std::vector<std::uint8_t> sector62_;
    bmtest::BoardData data_;
};

// A full success shows progress for the user area and VPD phases, then the success line. The slot
// is reversed with bytes 6-7 kept, and no journal remains.
TEST_F(MacProgrammingTest, WritesTheSlotReversedAndKeepsEverythingElse) {
    const auto expected = expected_sector62(board(), 0, kMac);
    Output output;
    EXPECT_EQ(set(0, kMacText.c_str(), &output), 0);
    // shown is passed by reference to both phase_text calls, so its state carries from the user
    // area phase into the VPD phase.
    int shown = 0;
    std::string out = "8/14 - User area\n" + bmtest::phase_text(shown, bmtest::step_reports(528), 100);
    out += "9/14 - VPD area\n" + bmtest::phase_text(shown, bmtest::step_reports(256), 100);
    EXPECT_EQ(output.out, out + kWritten);
    EXPECT_EQ(output.err, "");
    // Flash words are stored low byte first: the 0xBEEF high half poked at kSlots + 4 reads back
    // as EF BE at offsets 6 and 7.
    EXPECT_EQ(slot(board(), 0), (std::vector<std::uint8_t>{0x01, 0xFF, 0xA0, 0x22, 0x11, 0x02, 0xEF, 0xBE}));

    // Only the slot and sector 62's own digest slot differ from before.
    EXPECT_EQ(with_digest_of(board(), expected), expected);
    // Every word write happened while the flash lock was held.
    EXPECT_EQ(board().flash_stats.writes_without_lock, 0u);
    // The whole flash verifies after the rewrite, so the refreshed digest is consistent.
    EXPECT_EQ(capture([this] { EXPECT_EQ(verify_flash(session_), 0); }).err, "");
    EXPECT_TRUE(bmtest::list_journals(session_).empty()) << "the journal goes once the sector holds it";
    expect_flash_safe(board());
}

// Device 2 reaches port 1 of the twin board, so the write goes into the second 8-byte slot. Slot
// 0, the other areas and device 0's board stay as they were.
TEST_F(MacProgrammingTest, SecondPortOfATwoPortBoardUsesItsOwnSlot) {
    cvsim::Board& twin = *rig().board_of_device(2);  // device 2: port 1 of the twin board
    const auto slot0 = slot(twin, 0);
    const auto other = board_data(twin);
    const auto expected = expected_sector62(twin, 1, kMac);
    Output output;
    // Lower-case text, parsed the same as kMacText.
    EXPECT_EQ(set(2, "021122a0ff01", &output), 0);
    EXPECT_EQ(output.err, "");
    // Only the final line is checked here; the one-port test covers the progress lines.
    EXPECT_EQ(output.out.substr(output.out.size() - kWritten.size()), kWritten);
    const auto slot1 = slot(twin, 1);
    // Only bytes 0-5 are compared, since this board's bytes 6 and 7 were not set to a known value.
    EXPECT_EQ(std::vector<std::uint8_t>(slot1.begin(), slot1.begin() + 6),
              (std::vector<std::uint8_t>{0x01, 0xFF, 0xA0, 0x22, 0x11, 0x02}));
    EXPECT_EQ(slot(twin, 0), slot0);
    EXPECT_EQ(board_data(twin).vpd, other.vpd);
    EXPECT_EQ(board_data(twin).reserved, other.reserved);
    EXPECT_EQ(board_data(twin).serial, other.serial);
    EXPECT_EQ(with_digest_of(twin, expected), expected);
    // The one-port board of device 0 is not touched.
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), sector62_);
    expect_flash_safe(twin);
}

struct RefusedCase {
    const char* name;
    // Device index for set_mac_addr; 3 names no device in this rig.
    std::int32_t index;
    const char* text;
    std::int32_t result;
    std::string err;
};

// Combines the one-port fixture with a case parameter, so each refusal is checked against the
// sealed SetUp state.
class MacRefusedTest : public MacProgrammingTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(MacRefusedTest, RefusedBeforeTheFlashIsTouched) {
    const RefusedCase& c = GetParam();
    Output output;
    EXPECT_EQ(set(c.index, c.text, &output), c.result);
    // Empty stdout: each refusal comes before the progress phases start.
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, c.err);
    expect_untouched();
}

// Text errors and an absent device give -1, and address-rule failures give 24. A null text gives
// -1 with no message at all.
INSTANTIATE_TEST_SUITE_P(
    Refusals, MacRefusedTest,
    testing::Values(
        RefusedCase{"NullText", 0, nullptr, -1, ""},
        RefusedCase{"GroupAddress", 0, "010203040506", 24,
                    "Invalid MAC Address. Bit [0] of the first byte must be '0'.\n" + kNotWritten},
        RefusedCase{"AllZeros", 0, "000000000000", 24, "Invalid MAC Address. All 0's not allowed.\n" + kNotWritten},
        RefusedCase{"BadLength", 0, "02:11:22:A0:FF:01", -1, kLengthError},
        RefusedCase{"BadDigit", 0, "021122A0FG01", -1, "Bad digit in MAC Address\n"},
        RefusedCase{"AbsentDevice", 3, "021122A0FF01", -1,
                    "Interface 'CV_NIC3' is not valid. Exiting\nInterface 'CV_NIC3' is not valid\n"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A port number outside 0-127 has no slot. set_mac_addr checks the number the port reports, and
// write_mac_slot enforces the same bound when called directly.
TEST_F(MacProgrammingTest, PortWithoutASlotIsRefused) {
    // Makes device 0's port report 200, so set_mac_addr gets as far as the slot check.
    rig().port(0)->port_number = 200;
    Output output;
    EXPECT_EQ(set(0, kMacText.c_str(), &output), 24);
    EXPECT_EQ(output.err, "Port number 200 has no MAC address slot (ports 0 to 127)\n" + kNotWritten);
    expect_untouched();
    // 128 is the first number refused and 127 the last accepted; the direct call prints no
    // kNotWritten line.
    EXPECT_EQ(capture([this] { EXPECT_EQ(write_mac_slot(session_, kMac, 128), 24); }).err,
              "Port number 128 has no MAC address slot (ports 0 to 127)\n");
    EXPECT_EQ(capture([this] { EXPECT_EQ(write_mac_slot(session_, kMac, 127), 0); }).err, "");
}

// ---- the blank-flash prompt ---------------------------------------------------------

struct PromptCase {
    const char* name;
    // Console input fed to the prompt, line ending included.
    std::string typed;
    // 0 to go on, 18 to stop.
    std::int32_t result;
    std::string err;  // after "Flash verification failed. Bad flash!...\n"
};

class BlankFlashPromptTest : public MacProgrammingTest, public testing::WithParamInterface<PromptCase> {};

// A blank flash word 0 fails the verification and brings up the prompt. Only a single Y or y
// followed by a newline returns 0.
TEST_P(BlankFlashPromptTest, AnswerDecides) {
    const PromptCase& c = GetParam();
    // An erased first word counts as a bad flash for check_flash_before_write.
    board().poke_flash_word(0, 0xFFFFFFFF);
    bmtest::script_console(c.typed);
    // Preset to -1, so the later check for 0 shows the function stored the port.
    int port = -1;
    std::int32_t result = -2;
    const Output output = capture([&] { result = check_flash_before_write(session_, 0, port); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(port, 0);
    EXPECT_EQ(output.out, "Do you want to proceed (Y/N): ");
    EXPECT_EQ(output.err, "Flash verification failed. Bad flash!...\n" + c.err);
    // Exactly one console discard per prompt, whatever was typed.
    EXPECT_EQ(bmtest::console_discards(), 1);
    expect_flash_safe(board());
}

// N and n stop quietly with 18. Any other answer, a longer word, a bare newline, a Y without its
// newline or no input at all also gives 18, with Wrong Input!! added.
INSTANTIATE_TEST_SUITE_P(Answers, BlankFlashPromptTest,
                         testing::Values(PromptCase{"UpperY", "Y\n", 0, ""}, PromptCase{"LowerY", "y\n", 0, ""},
                                         PromptCase{"UpperN", "N\n", 18, ""}, PromptCase{"LowerN", "n\n", 18, ""},
                                         PromptCase{"OtherLetter", "x\n", 18, "Wrong Input!!\n"},
                                         PromptCase{"Word", "Yes\n", 18, "Wrong Input!!\n"},
                                         PromptCase{"LineEndOnly", "\n", 18, "Wrong Input!!\n"},
                                         PromptCase{"NoLineEnd", "Y", 18, "Wrong Input!!\n"},
                                         PromptCase{"NoConsole", "", 18, "Wrong Input!!\n"}),
                         [](const testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

// First shows which word the blank check reads, then that set_mac_addr reports the prompt's
// refusal as -1 when there is no console input.
TEST_F(MacProgrammingTest, BlankFlashWithoutConsoleNeverWrites) {
    // With word 0 not blank and word 4 blank the check still passes, because it reads only word 0.
    board().poke_flash_word(0x0, 0x12345678);
    board().poke_flash_word(0x4, 0xFFFFFFFF);  // read at byte addresses 1-3: the same word 0
    int port = -1;
    EXPECT_EQ(capture([&] { EXPECT_EQ(check_flash_before_write(session_, 0, port), 0); }).err, "");

    // Word 0 is now blank, and nothing is scripted, so the prompt reads no input.
    board().poke_flash_word(0x0, 0xFFFFFFFF);
    // Snapshot retaken after the poke, so expect_untouched compares against the flash as it now
    // stands.
    sector62_ = flash_bytes(kUserSectorAddress, kSectorSize);
    Output output;
    // The prompt tests give 18 for this case; through set_mac_addr it becomes -1.
    EXPECT_EQ(set(0, kMacText.c_str(), &output), -1);
    EXPECT_EQ(output.err, "Flash verification failed. Bad flash!...\nWrong Input!!\n");
    expect_untouched();
}

// Answering Y lets the full write run after the prompt.
TEST_F(MacProgrammingTest, BlankFlashAnsweredYesIsWritten) {
    board().poke_flash_word(0x0, 0xFFFFFFFF);
    bmtest::script_console("Y\n");
    Output output;
    EXPECT_EQ(set(0, kMacText.c_str(), &output), 0);
    // 47 characters: the 30-character prompt, which has no newline, directly followed by the
    // 17-character first progress line.
    EXPECT_EQ(output.out.substr(0, 47), "Do you want to proceed (Y/N): 8/14 - User area\n");
    // Slot byte 0 holds the last address byte, 0x01.
    EXPECT_EQ(slot(board(), 0)[0], 0x01);
}

// A failing read of word 0 makes the check return 12 with no message, and set_mac_addr turns that
// into a silent -1 with the flash untouched.
TEST_F(MacProgrammingTest, FlashCheckFailuresGiveMinusOne) {
    cvsim::FaultPlan plan;
    plan.fail_word_read(0);
    arm(plan);
    int port = -1;
    EXPECT_EQ(capture([&] { EXPECT_EQ(check_flash_before_write(session_, 0, port), 12); }).err, "");
    Output output;
    EXPECT_EQ(set(0, kMacText.c_str(), &output), -1);
    EXPECT_EQ(output.err, "");
    expect_untouched();
}

// ---- failures around the erase ---------------------------------------------------------

struct ReadFailureCase {
    const char* name;
    // Word address whose read fails.
    std::uint32_t address;
    // Expected set_mac_address result for a read failure in that area.
    std::int32_t result;
};

class MacReadFailureTest : public MacProgrammingTest, public testing::WithParamInterface<ReadFailureCase> {};

// All three areas are read before the erase, so a read failure in any of them stops the flow with
// the sector intact and kNotWritten as the only message.
TEST_P(MacReadFailureTest, LeavesSector62Alone) {
    cvsim::FaultPlan plan;
    plan.fail_word_read(GetParam().address);
    arm(plan);
    EXPECT_EQ(
        capture([&] { EXPECT_EQ(set_mac_address(session_, kMacText.c_str(), 0), GetParam().result); }).err,
        kNotWritten);
    expect_untouched();
}

// Each area gives its own code for a failing read: 21 for VPD, 31 for the reserved area and -1 for
// the user area.
INSTANTIATE_TEST_SUITE_P(Reads, MacReadFailureTest,
                         testing::Values(ReadFailureCase{"Vpd", kVpdAddress + 0x40, 21},
                                         ReadFailureCase{"UserArea", kUserAreaAddress + 0x100, -1},
                                         ReadFailureCase{"Reserved", kReservedAddress + 0x800, 31}),
                         [](const testing::TestParamInfo<ReadFailureCase>& info) {
                             return std::string(info.param.name);
                         });

// With zero lock grants after the erase nothing is written back. The result is 14, and the areas,
// with the new address and digest, go to sector62recovery.bin.
TEST_F(MacProgrammingTest, LockLostRightAfterTheEraseSavesARecoveryFile) {
    const auto expected = expected_sector62(board(), 0, kMac);
    // The lock is held for kWholeWait, unlike the shorter hold in
    // LockBusyForAWhileAfterTheEraseIsWaitedFor, which the flow outlasts.
    take_lock_after_user_sector_erase(0, kWholeWait);
    EXPECT_EQ(capture([&] { EXPECT_EQ(set_mac_address(session_, kMacText.c_str(), 0), 14); }).err,
              "Flash lock not available after erasing sector 62; user area, VPD and reserved area saved to "
              "sector62recovery.bin\n" +
                  kNotWritten);
    // The recovery file holds the expected sector, address and digest included, while the flash
    // holds none of it.
    expect_recovery_file(expected);
    // No word was written, because the first write-back already lacked the lock.
    EXPECT_EQ(board().flash_stats.word_writes, 0u);
    expect_flash_safe(board());
}

// Two grants: the user area and VPD are written back but the reserved area is not, and the result
// is -1 rather than 14.
TEST_F(MacProgrammingTest, LockLostBeforeTheReservedAreaSavesARecoveryFile) {
    const auto expected = expected_sector62(board(), 0, kMac);
    take_lock_after_user_sector_erase(2, kWholeWait);  // user area and VPD get theirs
    const Output o = capture([&] { EXPECT_EQ(set_mac_address(session_, kMacText.c_str(), 0), -1); });
    EXPECT_EQ(o.err,
              "Flash lock not available after erasing sector 62; user area, VPD and reserved area saved to "
              "sector62recovery.bin\n" +
                  kNotWritten);
    expect_recovery_file(expected);
    EXPECT_EQ(flash_bytes(kVpdAddress, kVpdSize), data_.vpd);
    // The reserved area's first word is still erased.
    EXPECT_EQ(board().peek_flash_word(kReservedAddress), 0xFFFFFFFFu);
    expect_flash_safe(board());
}

// The VPD area's lock is not had; the reserved area's is.
TEST_F(MacProgrammingTest, LockLostForTheVpdAreaGivesMinusOneAndSavesARecoveryFile) {
    const auto expected = expected_sector62(board(), 0, kMac);
    // One grant after the erase: the VPD write-back prints its own failure line ahead of the
    // recovery line.
    take_lock_after_user_sector_erase(1, kWholeWait);
    const Output o = capture([&] { EXPECT_EQ(set_mac_address(session_, kMacText.c_str(), 0), -1); });
    EXPECT_EQ(o.err,
              "Failed to restore VPD area\n"
              "Flash lock not available after erasing sector 62; user area, VPD and reserved area saved to "
              "sector62recovery.bin\n" +
                  kNotWritten);
    expect_recovery_file(expected);
    // VPD left erased, while the reserved area is written back from the data read before the
    // erase.
    EXPECT_EQ(board().peek_flash_word(kVpdAddress), 0xFFFFFFFFu);
    EXPECT_EQ(flash_bytes(kReservedAddress, kReservedSize), data_.reserved);
    expect_flash_safe(board());
}

TEST_F(MacProgrammingTest, LockBusyForAWhileAfterTheEraseIsWaitedFor) {
    // The lock is taken after the erase for twice kFlashLockAttempts; the flow waits it out, the
    // write completes and no recovery file is made.
    take_lock_after_user_sector_erase(0, 2 * std::uint64_t(kFlashLockAttempts));
    Output output;
    EXPECT_EQ(set(0, kMacText.c_str(), &output), 0);
    EXPECT_EQ(output.err, "");
    EXPECT_FALSE(bmtest::file_exists("sector62recovery.bin"));
    EXPECT_EQ(capture([this] { EXPECT_EQ(verify_flash(session_), 0); }).err, "");
}

struct WriteFailureCase {
    const char* name;
    // Word address whose write fails.
    std::uint32_t address;
    std::string err;  // before the recovery line
};

class MacWriteFailureTest : public MacProgrammingTest, public testing::WithParamInterface<WriteFailureCase> {};

// Each area is written as far as it goes, the others still are, and the
// whole sector is saved to a recovery file.
TEST_P(MacWriteFailureTest, GivesFourteenAndSavesARecoveryFile) {
    const auto expected = expected_sector62(board(), 0, kMac);
    cvsim::FaultPlan plan;
    plan.fail_word_write(GetParam().address);
    arm(plan);
    const Output o = capture([&] { EXPECT_EQ(set_mac_address(session_, kMacText.c_str(), 0), 14); });
    EXPECT_EQ(o.err, GetParam().err +
                         "Flash write failed after erasing sector 62; user area, VPD and reserved area saved to "
                         "sector62recovery.bin\n" +
                         kNotWritten);
    expect_recovery_file(expected);
    // Only the prefix is compared, because the bytes from the failing word on depend on how far
    // each area's write got.
    EXPECT_EQ(flash_bytes(kUserSectorAddress, GetParam().address - kUserSectorAddress),
              std::vector<std::uint8_t>(expected.begin(), expected.begin() + (GetParam().address - kUserSectorAddress)));
    expect_flash_safe(board());
}

// A user area failure prints no area line; VPD and reserved failures add their own restore line.
INSTANTIATE_TEST_SUITE_P(Writes, MacWriteFailureTest,
                         testing::Values(WriteFailureCase{"UserArea", kUserAreaAddress + 0x500, ""},
                                         WriteFailureCase{"Vpd", kVpdAddress + 0x20, "Failed to restore VPD area\n"},
                                         WriteFailureCase{"Reserved", kReservedAddress + 0x10,
                                                          "Failed to restore reserved area\n"}),
                         [](const testing::TestParamInfo<WriteFailureCase>& info) {
                             return std::string(info.param.name);
                         });

// The slot write reports success, but the read-back finds the slot unchanged and the result is 24.
// The VPD and reserved areas are still written back intact.
TEST_F(MacProgrammingTest, SlotThatReadsBackDifferentGivesTwentyFour) {
    cvsim::FaultPlan plan;
    plan.driver_status(51, 0, kSlots, kSlots + 3);  // reported written, nothing programmed
    arm(plan);
    const Output o = capture([&] { EXPECT_EQ(set_mac_address(session_, kMacText.c_str(), 0), 24); });
    EXPECT_EQ(o.err, kNotWritten);
    EXPECT_EQ(flash_bytes(kVpdAddress, kVpdSize), data_.vpd);
    EXPECT_EQ(flash_bytes(kReservedAddress, kReservedSize), data_.reserved);
    expect_flash_safe(board());
}

// A byte of sector 62 that changes behind the flow's back once the sector
// is written (outside the three areas, which the flow reads back): only
// the sector's digest shows it, and the flow does not report success.
TEST_F(MacProgrammingTest, ASectorThatDoesNotMatchItsDigestAtTheEndGives13) {
    // Last 4-byte word of the reserved area; the interceptor acts on its second write.
    constexpr std::uint32_t kLastReservedWord = kReservedAddress + kReservedSize - 4;
    int last_word_writes = 0;
    // The interceptor sees each driver request. It captures locals by reference, so it must be
    // cleared before this frame ends.
    testsupport::set_interceptor([&](testsupport::InterceptedRequest& request) {
        // The rewrite and then the digest refresh each end with this word.
        if (request.command == 51 && request.address == kLastReservedWord && ++last_word_writes == 2)
            board().poke_flash_byte(kReservedAddress + kReservedSize + 0x100, 0x5A);
    });
    std::int32_t result = -2;
    const Output o = capture([&] { result = set_mac_address(session_, kMacText.c_str(), 0); });
    // Cleared right after the run, so no later request reaches a lambda that refers to this test's
    // locals.
    testsupport::set_interceptor(nullptr);
    EXPECT_EQ(last_word_writes, 2);
    // 13 comes with the MD5 line and without the success line.
    EXPECT_EQ(result, 13);
    EXPECT_NE(o.err.find("Error in MD5 of flash sector 62\n"), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("successfully written"), std::string::npos);
    expect_flash_safe(board());
}

// The change goes into the board's MAC journal, which a restore consults
// while the driver still reports the old address.
TEST_F(MacProgrammingTest, TheChangeIsRecordedInTheMacJournal) {
    // Two writes append two lines to the board's journal; the second line starts from the address
    // the first one set.
    capture([&] { EXPECT_EQ(set_mac_address(session_, kMacText.c_str(), 0), 0); });
    capture([&] { EXPECT_EQ(set_mac_address(session_, "021122A0FF02", 0), 0); });
    // Named macjournal_<serial>.txt, here with device 0's serial MX7A0001.
    const std::vector<std::uint8_t> bytes = bmtest::read_file("macjournal_MX7A0001.txt");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "port 0: 00:0C:D7:00:10:01 -> 02:11:22:A0:FF:01 serial MX7A0001\n"
              "port 0: 02:11:22:A0:FF:01 -> 02:11:22:A0:FF:02 serial MX7A0001\n");
}

// A hung erase returns 7 after the wait message. The sector is reported as possibly partly erased,
// and the areas are kept in the sector62 journal, which is left in place.
TEST_F(MacProgrammingTest, EraseThatNeverCompletesGivesSeven) {
    cvsim::FaultPlan plan;
    plan.board_faults.sector_erase_hangs = 1;
    arm(plan);
    const Output o = capture([&] { EXPECT_EQ(set_mac_address(session_, kMacText.c_str(), 0), 7); });
    EXPECT_EQ(o.out, "\nRom Erase Sector wait failed!!!\n");
    EXPECT_EQ(o.err, std::string("Sector 62 may be partly erased; user area, VPD and reserved area are kept in "
                                 "sector62journal_MX7A0001_000CD7001001.bin\n") +
                         kNotWritten);
    // The simulated hang leaves the sector bytes as they were.
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), sector62_);
    expect_flash_safe(board());
}

// ---- the journal: a rewrite cut short is completed by the next one ---------

// Serial number and port 0 address of the board on device 0.
const std::string kJournal = "sector62journal_MX7A0001_000CD7001001.bin";

struct CutCase {
    const char* name;
    int grants;  // lock grants after the erase before another agent keeps it
};

class MacJournalTest : public MacProgrammingTest, public testing::WithParamInterface<CutCase> {};

// Cuts a rewrite, then shows that a run from a folder without the journal refuses with 16 and
// changes nothing. A run from the journal's folder then restores every area with the new address
// and removes the journal.
TEST_P(MacJournalTest, NextWriteCompletesARewriteCutShort) {
    take_lock_after_user_sector_erase(GetParam().grants, kWholeWait);
    capture([&] { EXPECT_NE(set_mac_address(session_, kMacText.c_str(), 0), 0); });
    // Hooks cleared so the lock takeover does not affect the following runs.
    set_read_hook(nullptr);
    set_write_hook(nullptr);
    ASSERT_TRUE(bmtest::file_exists(kJournal));
    ASSERT_NE(flash_bytes(kReservedAddress, kReservedSize), data_.reserved) << "the cut should cost the board data";

    // From a folder without the journal the cut sector is left as it is:
    // writing it back would seal the lost reserved area for good.
    const auto cut = flash_bytes(kUserSectorAddress, kSectorSize);
    const std::filesystem::path elsewhere = test_directory() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    // Run from here, the flow finds no journal; is_empty below checks that it creates no file
    // either.
    std::filesystem::current_path(elsewhere);
    Output refused;
    // 16, with the digest-mismatch message naming this folder.
    EXPECT_EQ(set(0, "021122A0FF02", &refused), 16);
    EXPECT_EQ(refused.err, "Sector 62 does not match its own digest and no journal in " + elsewhere.string() +
                               " completes it; the flash is left as it is (journalapply writes this board's "
                               "journal from the folder it was left in)\n" +
                               kNotWritten);
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), cut);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    // Back to the folder that holds the journal before the completing run.
    std::filesystem::current_path(test_directory());

    const MacAddress second = {0x02, 0x11, 0x22, 0xA0, 0xFF, 0x02};
    Output output;
    EXPECT_EQ(set(0, "021122A0FF02", &output), 0);
    EXPECT_EQ(output.err, "Sector 62 was left unfinished by an interrupted rewrite; its areas are taken from " +
                              kJournal + "\n");
    // SetUp's board data with only slot 0 bytes 0-5 replaced by the second address reversed; VPD
    // and the reserved area come back from the journal.
    bmtest::BoardData expected = data_;
    for (int k = 0; k < 6; ++k) expected.mac_slots[k] = second[5 - k];
    EXPECT_EQ(board_data(board()), expected);
    EXPECT_EQ(capture([this] { EXPECT_EQ(verify_flash(session_), 0); }).err, "");
    // The journal is removed once the sector is sealed again.
    EXPECT_FALSE(bmtest::file_exists(kJournal));
    expect_flash_safe(board());
}

// Zero grants cut right after the erase, two grants before the reserved area; both cost the
// reserved area on the flash.
INSTANTIATE_TEST_SUITE_P(Cuts, MacJournalTest,
                         testing::Values(CutCase{"RightAfterTheErase", 0}, CutCase{"BeforeTheReservedArea", 2}),
                         [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// An intact sector 62 needs no journal. A file for serial QX7A0001 with a changed reserved byte is
// neither applied nor removed, and the write goes through.
TEST_F(MacProgrammingTest, JournalOfAnotherBoardIsLeftAlone) {
    // Another board's sector: its own serial number and reserved area.
    std::vector<std::uint8_t> other = sector62_;
    // The serial starts at kUserAreaAddress + 0x81C, and 'Q' replaces its first character.
    other[kUserAreaAddress + 0x81C - kUserSectorAddress] = 'Q';
    // Flipped so that applying this file would show in the reserved-area check below.
    other[kReservedAddress + 8 - kUserSectorAddress] ^= 0x5A;
    bmtest::write_file("sector62journal_QX7A0001.bin", other);
    Output output;
    EXPECT_EQ(set(0, kMacText.c_str(), &output), 0);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(bmtest::read_file("sector62journal_QX7A0001.bin"), other);
    EXPECT_EQ(flash_bytes(kReservedAddress, kReservedSize), data_.reserved);
    // This run's own journal is also gone after success.
    EXPECT_FALSE(bmtest::file_exists(kJournal));
}

// A journal holds the digest table and firmware version of the flash it
// was written for; after a firmware update it would seal the old firmware's
// table over the new one.
class MacStaleJournalTest : public MacProgrammingTest {
protected:
    // What a firmware update leaves: other firmware in sectors 1-60, its
    // version, the digest table rebuilt; the board's own data kept.
    void update_firmware() {
        // Works on a full copy of the flash and loads it back in one step.
        std::vector<std::uint8_t> flash = whole_flash();
        const std::vector<std::uint8_t> firmware = bmtest::sample_bytes(60 * kSectorSize, 0xF1A5);
        // Starts one sector in, so sectors 1-60 are replaced and sector 0 is kept.
        std::copy(firmware.begin(), firmware.end(), flash.begin() + kSectorSize);
        const std::uint32_t version = 0x00D20105;  // 5.1.210
        // Stored low byte first at kUserAreaAddress + 0x408, the word read back at the end of the
        // test.
        for (int k = 0; k < 4; ++k) flash[kUserAreaAddress + 0x408 + k] = std::uint8_t(version >> (8 * k));
        // Rebuilds the digest table inside the image so the updated flash verifies; the printed
        // output is discarded.
        capture([&] { static_cast<void>(build_digest_table(session_, flash.data())); });
        board().load_flash_image(flash.data());
    }
    // A MAC write in `folder` cut right after its erase.
    void cut_after_erase_in(const std::filesystem::path& folder) {
        // Leaves this run's journal in folder and the sector cut after its erase, then returns to
        // the test directory.
        std::filesystem::create_directory(folder);
        std::filesystem::current_path(folder);
        take_lock_after_user_sector_erase(0, kWholeWait);
        capture([&] { EXPECT_NE(set_mac_address(session_, kMacText.c_str(), 0), 0); });
        set_read_hook(nullptr);
        set_write_hook(nullptr);
        std::filesystem::current_path(test_directory());
    }
};

// The test directory holds a journal from before the update, and elsewhere holds one from after
// it. A run from the test directory must refuse the old journal, and a run from elsewhere
// completes the sector with the new firmware's table and version.
TEST_F(MacStaleJournalTest, AJournalFromBeforeAFirmwareUpdateIsNotTaken) {
    // A MAC write cut before its erase leaves its journal in this folder.
    cvsim::FaultPlan plan;
    plan.board_faults.sector_erase_hangs = 1;
    arm(plan);
    // The hung erase leaves a journal without finishing the rewrite, and the test relies on that
    // journal being kept.
    capture([&] { EXPECT_EQ(set_mac_address(session_, kMacText.c_str(), 0), 7); });
    ASSERT_TRUE(bmtest::file_exists(kJournal));
    const auto old_journal = bmtest::read_file(kJournal);
    update_firmware();
    // Board data after the update, the reference for the completed sector.
    const auto updated = board_data(board());
    const std::filesystem::path elsewhere = test_directory() / "elsewhere";
    cut_after_erase_in(elsewhere);
    const auto cut = whole_flash();

    Output output;
    // 16, naming the stale journal, with the flash unchanged.
    EXPECT_EQ(set(0, kMacText.c_str(), &output), 16);
    EXPECT_EQ(output.err, "Journal " + kJournal + " not taken: it was written before the firmware on the board: "
                          "it holds firmware 3.4.120, and sectors 1-60 of the flash changed since\n"
                          "Sector 62 looks unfinished and no journal in " + test_directory().string() +
                          " belongs to this board beyond doubt; the flash is left as it is (journalapply writes the "
                          "one you choose)\n" + kNotWritten);
    EXPECT_EQ(whole_flash(), cut);
    EXPECT_EQ(bmtest::read_file(kJournal), old_journal) << "kept for the operator";

    // The cut run's own journal, written for the new firmware, completes it.
    std::filesystem::current_path(elsewhere);
    // The same Output object is reused; set overwrites it.
    EXPECT_EQ(set(0, kMacText.c_str(), &output), 0);
    EXPECT_NE(output.err.find("its areas are taken from " + kJournal), std::string::npos) << output.err;
    bmtest::BoardData expected = updated;
    for (int k = 0; k < 6; ++k) expected.mac_slots[k] = kMac[5 - k];
    EXPECT_EQ(board_data(board()), expected);
    EXPECT_EQ(capture([this] { EXPECT_EQ(verify_flash(session_), 0); }).err, "");
    // The version word is the updated one, so the journal did not bring back the old firmware's
    // version.
    EXPECT_EQ(board().peek_flash_word(kUserAreaAddress + 0x408), 0x00D20105u);
    expect_flash_safe(board());
}

// The Twin 1G board's two ports (devices 1 and 2) are one board: a journal
// written through one port completes the cut rewrite through the other.
TEST_F(MacProgrammingTest, ATwinBoardsJournalServesItsOtherPort) {
    // Device 1 is port 0 of the twin board that device 2 also reaches.
    cvsim::Board& twin = *rig().board_of_device(1);
    const bmtest::BoardData before = board_data(twin);
    take_lock_after_user_sector_erase(0, kWholeWait);
    // Cut through device 2 (port 1); the journal is named by the board's serial and its port 0
    // address.
    capture([&] { EXPECT_NE(set_mac_addr(session_, 2, "021122A0FF02"), 0); });
    set_read_hook(nullptr);
    set_write_hook(nullptr);
    const std::string journal = "sector62journal_MT8B0002_000CD7002001.bin";
    ASSERT_TRUE(bmtest::file_exists(journal));

    Output output;
    // Completed through device 1 (port 0) with kMac: the journal supplies port 1's new address,
    // and this run writes port 0's.
    EXPECT_EQ(set(1, "021122A0FF01", &output), 0);
    EXPECT_EQ(output.err, "Sector 62 was left unfinished by an interrupted rewrite; its areas are taken from " +
                              journal + "\n");
    const MacAddress port1 = {0x02, 0x11, 0x22, 0xA0, 0xFF, 0x02};
    bmtest::BoardData expected = before;
    for (int k = 0; k < 6; ++k) expected.mac_slots[k] = kMac[5 - k];
    // Slot 1 starts 8 bytes after slot 0.
    for (int k = 0; k < 6; ++k) expected.mac_slots[8 + k] = port1[5 - k];
    EXPECT_EQ(board_data(twin), expected);
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), sector62_) << "the fiber board is not touched";
    EXPECT_FALSE(bmtest::file_exists(journal));
    expect_flash_safe(twin);
}

TEST_F(MacProgrammingTest, SectorIsNotErasedWithoutItsJournal) {
    // A directory with the journal's name makes the file impossible to create, so the flow stops
    // with 16 before any erase.
    std::filesystem::create_directory(kJournal);  // the journal cannot be created
    const Output o = capture([&] { EXPECT_EQ(set_mac_address(session_, kMacText.c_str(), 0), 16); });
    EXPECT_EQ(o.err, "Cannot save sector 62 to " + kJournal + " in " + std::filesystem::current_path().string() +
                         " before erasing it\n" + kNotWritten);
    expect_untouched();
    // The blocking directory is left as it was.
    EXPECT_TRUE(std::filesystem::is_directory(kJournal));
}


// ---- a working directory that cannot take the journal ---------------------------

class MacUnwritableFolderTest : public MacProgrammingTest,
                                public testing::WithParamInterface<flashtest::Unwritable> {};

// A folder that cannot take the journal stops the flow with 16 and prints nothing on stdout.
TEST_P(MacUnwritableFolderTest, StopsWithSixteenBeforeTheFlashChanges) {
    // Skipped when this user can still write into the folder.
    if (!enter_unwritable_directory(GetParam())) GTEST_SKIP() << "this user writes into a read-only folder";
    // A removed folder has no path to report, so the message names the working directory in
    // general terms.
    const std::string folder =
        GetParam() == flashtest::Unwritable::removed ? "the working directory" : std::filesystem::current_path().string();
    Output output;
    EXPECT_EQ(set(0, kMacText.c_str(), &output), 16);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "Cannot save sector 62 to " + kJournal + " in " + folder + " before erasing it\n" + kNotWritten);
    expect_untouched();
}

INSTANTIATE_TEST_SUITE_P(Folders, MacUnwritableFolderTest,
                         testing::Values(flashtest::Unwritable::removed, flashtest::Unwritable::read_only),
                         [](const testing::TestParamInfo<flashtest::Unwritable>& info) {
                             return std::string(info.param == flashtest::Unwritable::removed ? "Removed" : "ReadOnly");
                         });

// A protected sector ignores the erase and the writes, and the chip says nothing.
TEST_F(MacProgrammingTest, ProtectionThatCannotBeRemovedLeavesSector62Alone) {
    cvsim::FaultPlan plan;
    plan.driver_status(2, 5, 0x0931000C, 0x0931000C).times = 1;  // the unprotect's status write is lost
    arm(plan);
    Output output;
    // 14, and expect_untouched shows that no erase or write took place.
    EXPECT_EQ(set(0, kMacText.c_str(), &output), 14);
    EXPECT_EQ(output.err, "Cannot remove the flash's write protection; sector 62 is left as it is\n" + kNotWritten);
    expect_untouched();
    // No journal is left behind either.
    EXPECT_TRUE(bmtest::list_journals(session_).empty());
}

// ---- another board's data never lands on this board -------------------------------

// Two 10G Fiber boards with the same board-information record, on devices
// 0 and 2, one working directory.
class MacTwoBoardsTest : public bmtest::BootMacTest {
protected:
    // Switches to a rig of two 10G Fiber boards before snapshotting device 0's data.
    void SetUp() override {
        BootMacTest::SetUp();
        use_rig(flashtest::two_fiber_rig());
        own_ = board_data(board());
    }
    // The same helper as MacProgrammingTest::set, since this fixture does not derive from it.
    std::int32_t set(std::int32_t index, const char* text, Output* output) {
        std::int32_t result = -2;
        *output = capture([&] { result = set_mac_addr(session_, index, text); });
        return result;
    }
    cvsim::Board& other_board() { return *rig().board_of_device(flashtest::kSecondFiberDevice); }
    // The current working directory, as the flow names it in its messages.
    std::string folder() const { return std::filesystem::current_path().string(); }
    // A MAC write of `text` through `device` cut right after its erase.
    void cut_after_erase(int device, const char* text) {
        // Zero grants after the erase, with the lock held for kWholeWait, so the run fails and
        // leaves its journal.
        take_lock_after_user_sector_erase(0, kWholeWait);
        capture([&] { EXPECT_NE(set_mac_addr(session_, device, text), 0); });
        // Hooks cleared so later runs get the lock.
        set_read_hook(nullptr);
        set_write_hook(nullptr);
    }
    // `data` with `mac` in slot 0.
    static bmtest::BoardData with_mac(bmtest::BoardData data, const MacAddress& mac) {
        for (int k = 0; k < 6; ++k) data.mac_slots[k] = mac[5 - k];
        return data;
    }
    // Device 0's board data right after the rig switch.
    bmtest::BoardData own_;
};

// Port 0 addresses of the two boards, matching the address parts of their journal names.
const MacAddress kOwnPortMac = {0x00, 0x0C, 0xD7, 0x00, 0x10, 0x01};
const MacAddress kOtherPortMac = {0x00, 0x0C, 0xD7, 0x00, 0x30, 0x01};

// Serial MX7A0002 with port address 000CD7003001.
const std::string kOtherJournal = "sector62journal_MX7A0002_000CD7003001.bin";

// With device 0's sector erased, the other board's journal is refused because its port address
// differs. Nothing on either board or in that journal changes.
TEST_F(MacTwoBoardsTest, AnotherBoardsJournalIsNotTakenForAnErasedSector) {
    // Leaves the second board's journal in this folder and checks its name.
    ASSERT_EQ(journal_of_device(flashtest::kSecondFiberDevice), kOtherJournal);
    const auto journal = bmtest::read_file(kOtherJournal);
    // Erasing directly leaves a sector that no longer matches its digest, as a cut rewrite would.
    erase_user_sector(board());
    const auto before = whole_flash();
    // The first 0x400000 bytes of the other board's flash, compared after the run.
    const auto other_before = std::vector<std::uint8_t>(other_board().flash_data(), other_board().flash_data() + 0x400000);
    // Counters reset so the zero-erase check below counts only this run.
    rig().reset_counters();
    Output output;
    EXPECT_EQ(set(0, kMacText.c_str(), &output), 16);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "Journal " + kOtherJournal +
                              " not taken: it was written for the board with port MAC addresses 00:0C:D7:00:30:01, "
                              "not for this one (00:0C:D7:00:10:01)\n"
                              "Sector 62 looks unfinished and no journal in " + folder() +
                              " belongs to this board beyond doubt; the flash is left as it is (journalapply writes "
                              "the one you choose)\n" + kNotWritten);
    EXPECT_EQ(whole_flash(), before);
    EXPECT_EQ(std::vector<std::uint8_t>(other_board().flash_data(), other_board().flash_data() + 0x400000), other_before);
    EXPECT_EQ(board().flash().stats.sector_erases, 0u);
    EXPECT_EQ(bmtest::read_file(kOtherJournal), journal);
    expect_flash_safe(board());
}

// With two journals of this board in the folder, an older copy and one taken after a reserved-area
// change, the flow does not choose and stops with 16.
TEST_F(MacTwoBoardsTest, TwoJournalsOfThisBoardLeaveTheChoiceToTheOperator) {
    // A copy under another name that still carries this board's serial.
    std::filesystem::copy_file(journal_of_device(0), "sector62journal_MX7A0001_older.bin");
    board().poke_flash_word(kReservedAddress + 0x40, 0x12345678);  // the board's data since
    // Called again after the poke, so the standard-name journal is written once more; its return
    // value is not needed.
    journal_of_device(0);
    erase_user_sector(board());
    const auto before = whole_flash();
    Output output;
    EXPECT_EQ(set(0, kMacText.c_str(), &output), 16);
    EXPECT_NE(output.err.find("Sector 62 looks unfinished and 2 journals in " + folder() + " fit this board"),
              std::string::npos)
        << output.err;
    EXPECT_EQ(whole_flash(), before);
    // Both journals are kept.
    EXPECT_EQ(bmtest::list_journals(session_).size(), 2u);
}

// This board's journal is taken beside the other board's, and only this board's journal is
// removed.
TEST_F(MacTwoBoardsTest, ThisBoardsJournalIsTakenBesideAnotherBoardsOne) {
    ASSERT_EQ(journal_of_device(flashtest::kSecondFiberDevice), kOtherJournal);
    const std::string own = journal_of_device(0);
    erase_user_sector(board());
    Output output;
    EXPECT_EQ(set(0, kMacText.c_str(), &output), 0);
    EXPECT_EQ(output.err, "Sector 62 was left unfinished by an interrupted rewrite; its areas are taken from " + own +
                              "\n");
    bmtest::BoardData expected = own_;
    for (int k = 0; k < 6; ++k) expected.mac_slots[k] = kMac[5 - k];
    EXPECT_EQ(board_data(board()), expected);
    EXPECT_EQ(capture([this] { EXPECT_EQ(verify_flash(session_), 0); }).err, "");
    EXPECT_EQ(bmtest::list_journals(session_), std::vector<std::string>{kOtherJournal});
    expect_flash_safe(board());
}

// Board A (device 0) is given the address that board B's port (device 2)
// reports; both rewrites are cut after their erase. A's journal is A's
// alone: B's recovery from A's folder must not take it.
TEST_F(MacTwoBoardsTest, AJournalIsNotTiedToAnotherBoardsPortThatReportsItsNewAddress) {
    // A is given B's port address, but A's journal is still named by A's old address 000CD7001001.
    cut_after_erase(0, "000CD7003001");
    const std::string own = "sector62journal_MX7A0001_000CD7001001.bin";
    ASSERT_TRUE(bmtest::file_exists(own));
    const auto own_journal = bmtest::read_file(own);
    const bmtest::BoardData other = board_data(other_board());
    // B's sector is erased directly, so no journal of B's is in this folder.
    erase_user_sector(other_board());  // B's cut run was in a folder of its own
    const auto other_cut = board_data(other_board());

    Output output;
    // B's run finds only A's journal, whose port address is not B's, and refuses with 16.
    EXPECT_EQ(set(flashtest::kSecondFiberDevice, "000CD7003001", &output), 16);
    EXPECT_EQ(output.err, "Journal " + own + " not taken: it was written for the board with port MAC addresses "
                          "00:0C:D7:00:10:01, not for this one (00:0C:D7:00:30:01)\n"
                          "Sector 62 looks unfinished and no journal in " + folder() +
                          " belongs to this board beyond doubt; the flash is left as it is (journalapply writes "
                          "the one you choose)\n" + kNotWritten);
    EXPECT_EQ(board_data(other_board()), other_cut);
    EXPECT_EQ(bmtest::read_file(own), own_journal) << "A's journal is never removed by B's flow";

    // A's own recovery takes it.
    EXPECT_EQ(set(0, "000CD7003001", &output), 0);
    // A ends with its own areas and B's old address in slot 0.
    EXPECT_EQ(board_data(board()), with_mac(own_, kOtherPortMac));
    // The serial stays A's, so none of B's data reached A.
    EXPECT_NE(board_data(board()).serial, other.serial);
    EXPECT_FALSE(bmtest::file_exists(own));
    expect_flash_safe(board());
}

// Two boards with one serial number and their own addresses, both cut in
// one folder: each is completed from its own journal.
TEST_F(MacTwoBoardsTest, ClonesSharingAFolderEachTakeTheirOwnJournal) {
    // Copies device 0's serial byte by byte into the second board at offset 0x81C.
    for (std::size_t i = 0; i < own_.serial.size(); ++i)
        other_board().poke_flash(kUserAreaAddress + 0x81C + std::uint32_t(i), &own_.serial[i], 1);
    // The reserved word is changed so the boards differ by more than their addresses.
    other_board().poke_flash_word(kReservedAddress, 0x00C0FFEE);  // a reserved area of its own
    // Resealed so the second board starts intact.
    flashtest::seal_user_sector(other_board());
    const bmtest::BoardData other = board_data(other_board());
    ASSERT_EQ(other.serial, own_.serial);

    // Both cut in one folder; the two journal names differ only in the port address part.
    cut_after_erase(0, "021122A0FF01");
    cut_after_erase(flashtest::kSecondFiberDevice, "021122A0FF02");
    EXPECT_EQ(bmtest::list_journals(session_), (std::vector<std::string>{"sector62journal_MX7A0001_000CD7001001.bin",
                                                                 "sector62journal_MX7A0001_000CD7003001.bin"}));
    Output output;
    // Both journals share the serial; the data checks below show each board took the one named by
    // its own port address.
    EXPECT_EQ(set(flashtest::kSecondFiberDevice, "021122A0FF02", &output), 0) << output.err;
    EXPECT_EQ(set(0, "021122A0FF01", &output), 0) << output.err;
    EXPECT_EQ(board_data(board()), with_mac(own_, kMac));
    EXPECT_EQ(board_data(other_board()), with_mac(other, {0x02, 0x11, 0x22, 0xA0, 0xFF, 0x02}));
    EXPECT_TRUE(bmtest::list_journals(session_).empty());
    EXPECT_EQ(capture([this] { EXPECT_EQ(verify_flash(session_), 0); }).err, "");
}

// A takes B's old address and B takes A's, both cut after their erase, one
// folder: each board gets its own data back or nothing.
TEST_F(MacTwoBoardsTest, BoardsThatSwappedAddressesEachTakeTheirOwnJournal) {
    // B's data before any cut, the reference for its completion.
    const bmtest::BoardData other = board_data(other_board());
    cut_after_erase(0, "000CD7003001");
    // Both journals now sit in one folder, each board having been given the other's address.
    cut_after_erase(flashtest::kSecondFiberDevice, "000CD7001001");
    Output output;
    EXPECT_EQ(set(0, "000CD7003001", &output), 0) << output.err;
    EXPECT_EQ(set(flashtest::kSecondFiberDevice, "000CD7001001", &output), 0) << output.err;
    // Each board has its own areas with the other board's former address.
    EXPECT_EQ(board_data(board()), with_mac(own_, kOtherPortMac));
    EXPECT_EQ(board_data(other_board()), with_mac(other, kOwnPortMac));
    EXPECT_TRUE(bmtest::list_journals(session_).empty());
    expect_flash_safe(board());
    expect_flash_safe(other_board());
}

}  // namespace
}  // namespace cv
