// journalapply: the operator writes a chosen sector 62 journal to a chosen
// adapter; what it shows, when it refuses, and what the flash holds after.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "adapter_selection.h"
#include "console_input.h"
#include "digest_rewrite.h"
#include "digest_table.h"
#include "flash_layout.h"
#include "flash_test_support.h"
#include "flash_verify.h"
#include "journal_apply.h"
#include "md5_digest.h"
#include "user_sector_journal.h"
#include "session.h"

namespace cv {
namespace {

namespace fs = std::filesystem;
using flashtest::capture;
using flashtest::Output;

// Mask of the chip status bits that hold write protection, and the value they must take when the
// top sectors are protected; expect_protected compares the masked status with the second constant
// at the end of each successful write.
constexpr std::uint8_t kProtectBits = 0x1C;
constexpr std::uint8_t kTopSectorsProtected = 0x08;
// The names SetUp expects for the two boards' journals: the serial number and port 0's MAC address
// without colons, so MX7A0001 with 00:0C:D7:00:10:01 gives
// sector62journal_MX7A0001_000CD7001001.bin.
const std::string kOwn = "sector62journal_MX7A0001_000CD7001001.bin";
const std::string kOther = "sector62journal_MX7A0002_000CD7003001.bin";

// Whole file as bytes; a missing or unreadable file gives an empty vector, because the failed
// stream yields no characters.
std::vector<std::uint8_t> read_file(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Truncates first, so a file written twice holds only the last bytes; used for the bare copy, the
// damaged journal and the format 2 journal.
void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The console answers with what the test typed, then end of input.
std::string g_typed;
// Position of the next character in g_typed; type_on_console sets it back to 0.
std::size_t g_next = 0;
// Each byte goes out as unsigned char, so bytes above 0x7F are not returned as negative values;
// once g_typed is used up every call returns kConsoleEndOfInput, which is what the empty answer
// case sees at the prompt.
int scripted_char() { return g_next < g_typed.size() ? static_cast<unsigned char>(g_typed[g_next++]) : kConsoleEndOfInput; }
void no_pending() {}
// Installed by SetUp and removed by TearDown, so the prompt in journalapply reads only what the
// test typed.
const ConsoleInputOps kScriptedConsole{"scripted", scripted_char, no_pending};

// Starts the script from its first character; SetUp types "" so nothing a previous test typed can
// answer this test's prompt.
void type_on_console(const std::string& typed) {
    g_typed = typed;
    g_next = 0;
}

// A journal of the older format 2: the present one without its basis.
std::vector<std::uint8_t> as_version_two(std::vector<std::uint8_t> journal) {
    // Format 2's body is 372 header bytes and one sector; the resize drops everything after it,
    // the present basis and the trailing digest among them, and byte 8 then holds the format
    // number.
    constexpr std::size_t kOlderBody = 372 + kSectorSize;
    journal.resize(kOlderBody);
    journal[8] = 2;
    // A fresh MD5 over the shortened body is appended, so the file is refused for its format
    // (result 5) and not as damaged (result 16, as in DamagedJournal).
    Md5Computation md5;
    md5.add(journal.data(), journal.size());
    const Md5Digest digest = md5.finish();
    journal.insert(journal.end(), digest.begin(), digest.end());
    return journal;
}

// Two 10G Fiber boards of one model on devices 0 and 2, one folder.
class JournalApplyTest : public flashtest::FlashTest {
protected:
    // Order matters: the scripted console must be in place before any run, the two-board rig
    // replaces the default one before anything is read, and own_sector_ is read before the
    // journals are written, so it is the image that applying kOwn must restore.
    void SetUp() override {
        FlashTest::SetUp();
        type_on_console("");
        set_console_input_for_tests(&kScriptedConsole);
        use_rig(flashtest::two_fiber_rig());
        own_sector_ = flash_bytes(kUserSectorAddress, kSectorSize);
        EXPECT_EQ(write_journal_of(0), kOwn);
        EXPECT_EQ(write_journal_of(flashtest::kSecondFiberDevice), kOther);
    }
    // The console goes back to its normal input before the base fixture tears down the rig and
    // directory.
    void TearDown() override {
        set_console_input_for_tests(nullptr);
        FlashTest::TearDown();
    }

    // Reads device `device`'s sector 62 areas and writes their journal into the working directory,
    // returning the file name the flow chose; device 0 is selected again on the way out so board()
    // and the session agree.
    std::string write_journal_of(int device) {
        static_cast<void>(select_adapter(session_, device));
        UserSectorBuffers areas;
        std::string name;
        EXPECT_EQ(read_user_sector_areas(session_, areas), 0);
        EXPECT_EQ(write_user_sector_journal(session_, areas, name), 0);
        static_cast<void>(select_adapter(session_, 0));
        return name;
    }
    // Puts the program name in front as argv[0]; -2 stays only if journalapply_main never
    // returned. `output` is overwritten on every call, so a test that runs twice checks the second
    // run alone.
    std::int32_t run(std::vector<const char*> arguments, Output& output) {
        arguments.insert(arguments.begin(), "journalapply");
        std::int32_t result = -2;
        output =
            capture([&] { result = journalapply_main(session_, int(arguments.size()), arguments.data()); });
        return result;
    }
    cvsim::Board& other_board() { return *rig().board_of_device(flashtest::kSecondFiberDevice); }
    // Reads device 2's sector straight from the simulated flash, not through the session, so it
    // does not depend on which device is selected.
    std::vector<std::uint8_t> other_sector() {
        const std::uint8_t* data = other_board().flash_data() + kUserSectorAddress;
        return std::vector<std::uint8_t>(data, data + kSectorSize);
    }
    void expect_protected() {
        EXPECT_EQ(board().flash().status() & kProtectBits, kTopSectorsProtected);
        EXPECT_FALSE(board().flash_lock.held_by_host);
    }
    // Counts the 32-bit words of an area that are not all 0xFF; `address` is a flash address and
    // is turned into an offset into the sector image. shown uses it only against an erased sector,
    // where a word differs from the flash exactly when the journal's word is not blank.
    static std::size_t words_set(const std::vector<std::uint8_t>& sector, std::uint32_t address, std::uint32_t words) {
        std::size_t count = 0;
        for (std::uint32_t i = 0; i < words; ++i) {
            const std::uint8_t* word = sector.data() + (address - kUserSectorAddress) + 4 * i;
            count += !(word[0] == 0xFF && word[1] == 0xFF && word[2] == 0xFF && word[3] == 0xFF);
        }
        return count;
    }
    // What it shows for `journal` of the sector `sector` on CV_NIC.
    std::string shown(const std::string& journal, const char* written_for, const std::vector<std::uint8_t>& sector,
                      const char* serial, const char* mac, const char* state) {
        const std::string vpd = std::to_string(words_set(sector, kVpdAddress, kVpdWords));
        const std::string reserved = std::to_string(words_set(sector, kReservedAddress, kReservedWords));
        return "Journal       : " + journal + "\n"
               "Adapter       : CV_NIC, port 0, MAC 00:0C:D7:00:10:01\n"
               "Written for   : " + written_for + "\n"
               "Serial number : " + serial + "\n"
               "Firmware      : 3.4.120\n"
               "Boot ROM      : 1.2.7\n"
               "MAC slot 0    : " + mac + "\n"
               "VPD area      : " + vpd + " of 256 words differ from the flash\n"
               "Reserved area : " + reserved + " of 1024 words differ from the flash\n"
               "Sector 62 now : " + state + "\n";
    }

    // Device 0's sector 62 as SetUp found it, which is what its journal holds.
    std::vector<std::uint8_t> own_sector_;
};

// The sector state shown when sector 62 is erased.
constexpr char kCompletes[] = "an unfinished rewrite that this journal completes";
// The verdict shown when kOther is applied to device 0: the journal names device 2's port address,
// not device 0's.
constexpr char kOtherBoard[] =
    "not this board: it was written for the board with port MAC addresses 00:0C:D7:00:30:01, not for this one "
    "(00:0C:D7:00:10:01)";

// Besides the flash matching the journal, verify_flash must find the digest table agreeing with
// the new sector (no error output), the applied journal must be gone from the working folder, and
// device 2's journal must still be there.
TEST_F(JournalApplyTest, WritesThisBoardsJournalIntoItsErasedSectorAndRefreshesTheDigest) {
    erase_user_sector(board());
    Output output;
    EXPECT_EQ(run({kOwn.c_str(), "CV_NIC"}, output), 0);
    EXPECT_EQ(output.out, shown(kOwn, "this board", own_sector_, "MX7A0001", "00:0C:D7:00:10:01", kCompletes) +
                              "Writing sector 62 from " + kOwn + "...\nSector 62 written; its digest is refreshed.\n");
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), own_sector_);
    EXPECT_EQ(capture([&] { EXPECT_EQ(verify_flash(session_), 0); }).err, "");
    EXPECT_FALSE(fs::exists(kOwn)) << "this board's journal has done its work";
    EXPECT_TRUE(fs::exists(kOther));
    expect_protected();
}

// A journal the operator keeps in another folder (or under another name)
// is written but stays where it is; only the working folder's own go (the
// rewrite's own journal of the same name among them).
TEST_F(JournalApplyTest, KeepsAJournalNamedOutsideTheWorkingFolder) {
    // Three spellings of a journal that must all be written and kept: a relative path into a
    // subfolder, the same file by absolute path, and a copy under another name in the working
    // folder; the sector is erased before each run so each one has something to write.
    fs::create_directory("kept");
    const std::string kept = (fs::path("kept") / kOwn).string();
    const std::string renamed = "own-copy.bin";
    fs::copy_file(kOwn, kept);
    fs::copy_file(kOwn, renamed);
    for (const std::string& journal : {kept, (fs::current_path() / "kept" / kOwn).string(), renamed}) {
        erase_user_sector(board());
        Output output;
        EXPECT_EQ(run({journal.c_str(), "CV_NIC"}, output), 0) << output.err;
        EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), own_sector_);
        EXPECT_TRUE(fs::exists(journal)) << journal;
    }
}

// A refusal for another board's journal returns 5 and prints the full report on stdout but writes
// nothing, so the sector is still blank.
TEST_F(JournalApplyTest, RefusesAnotherBoardsJournalUnlessForced) {
    erase_user_sector(board());
    const std::vector<std::uint8_t> other = other_sector();
    Output output;
    EXPECT_EQ(run({kOther.c_str(), "CV_NIC"}, output), 5);
    EXPECT_EQ(output.out, shown(kOther, kOtherBoard, other, "MX7A0002", "00:0C:D7:00:30:01", kCompletes));
    EXPECT_EQ(output.err,
              "Not written: it was written for the board with port MAC addresses 00:0C:D7:00:30:01, not for this one "
              "(00:0C:D7:00:10:01); give --force to write it anyway\n");
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), std::vector<std::uint8_t>(kSectorSize, 0xFF));

    // The operator's word: the sector takes it, the file stays.
    EXPECT_EQ(run({"--force", "--yes", kOther.c_str(), "CV_NIC"}, output), 0);
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), other);
    EXPECT_TRUE(fs::exists(kOther));
    EXPECT_EQ(other_sector(), other);
    expect_protected();
}

TEST_F(JournalApplyTest, ABareCopyOfTheSectorNeedsForce) {
    // A raw sector image with no journal header; it is read and shown, but nothing in it ties it
    // to a board.
    write_file("sector62recovery.bin", own_sector_);
    erase_user_sector(board());
    Output output;
    EXPECT_EQ(run({"sector62recovery.bin", "CV_NIC"}, output), 5);
    EXPECT_EQ(output.err, "Not written: it is a bare copy of the sector that does not say which board it is for; "
                          "give --force to write it anyway\n");
    // --force may come after the file name; forced, the image is written but the file is kept.
    EXPECT_EQ(run({"sector62recovery.bin", "--force", "--yes", "CV_NIC"}, output), 0);
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), own_sector_);
    EXPECT_TRUE(fs::exists("sector62recovery.bin"));
}

TEST_F(JournalApplyTest, ASectorThatHoldsOtherDataIsNotReplacedUnlessForced) {
    // One reserved word changed, so sector 62 is neither erased nor the journal's image.
    board().poke_flash_word(kReservedAddress + 0x20, 0x00C0FFEE);  // the board moved on since the journal
    const std::vector<std::uint8_t> now = flash_bytes(kUserSectorAddress, kSectorSize);
    Output output;
    EXPECT_EQ(run({kOwn.c_str(), "CV_NIC"}, output), 5);
    EXPECT_NE(output.out.find("Sector 62 now : holds other data, which writing this journal replaces\n"),
              std::string::npos);
    EXPECT_EQ(output.err, "Not written: sector 62 holds other data; give --force to write it anyway\n");
    // Refused with 5, and the sector keeps the changed word.
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), now);
}

TEST_F(JournalApplyTest, ASectorThatHoldsTheJournalIsLeftAsItIs) {
    Output output;
    // Sector 62 still equals the journal from SetUp, so the run succeeds without erasing anything.
    EXPECT_EQ(run({kOwn.c_str(), "CV_NIC"}, output), 0);
    EXPECT_NE(output.out.find("Sector 62 now : holds this journal already\nNothing to write.\n"), std::string::npos);
    EXPECT_EQ(board().flash().stats.sector_erases, 0u);
}

// Board A (device 0) was given the address board B's port reports, and its
// rewrite was cut: its journal is A's alone, whatever B reports.
TEST_F(JournalApplyTest, AJournalIsNotTiedToAnotherBoardsPortThatReportsItsNewAddress) {
    // Builds a journal for device 0 whose MAC slot 0 holds device 2's port address; the bytes are
    // stored in reverse order from 0x418, so 0x418 gets 0x01 and 0x41D gets 0x00.
    static_cast<void>(select_adapter(session_, 0));
    UserSectorBuffers areas;
    ASSERT_EQ(read_user_sector_areas(session_, areas), 0);
    const std::uint8_t other_port[6] = {0x00, 0x0C, 0xD7, 0x00, 0x30, 0x01};
    for (std::uint32_t k = 0; k < 6; ++k) set_area_byte(areas.user.data(), 0x418 + k, other_port[5 - k]);  // slot 0
    std::string name;
    ASSERT_EQ(write_user_sector_journal(session_, areas, name), 0);
    // The name still comes from device 0's own serial and port address, not from the slot, so it
    // equals kOwn.
    ASSERT_EQ(name, kOwn);
    erase_user_sector(board());
    erase_user_sector(other_board());

    Output output;
    // Applied to device 2 (CV_NIC2) it is refused with 5, though slot 0 shows that board's
    // address; device 2's sector stays erased and the file stays.
    EXPECT_EQ(run({kOwn.c_str(), "CV_NIC2"}, output), 5);
    EXPECT_NE(output.out.find("MAC slot 0    : 00:0C:D7:00:30:01\n"), std::string::npos) << output.out;
    EXPECT_NE(output.out.find("Written for   : not this board: it was written for the board with port MAC addresses "
                              "00:0C:D7:00:10:01, not for this one (00:0C:D7:00:30:01)\n"),
              std::string::npos)
        << output.out;
    EXPECT_EQ(other_sector(), std::vector<std::uint8_t>(kSectorSize, 0xFF));
    EXPECT_TRUE(fs::exists(kOwn));
}

// What a firmware update leaves: other firmware in sectors 1-60 and the
// digest table rebuilt, the board's own data kept.
void update_firmware(Session& session, cvsim::Board& board) {
    // Copies the whole flash, overwrites sectors 1 to 60 (from kSectorSize up to 61 * kSectorSize)
    // with the byte i * 7 + 3 (so offset 0x10000 gets 3), rebuilds the digest table over that
    // image with its output discarded, and loads the image back; sector 0 and sectors 61 to 63
    // keep their bytes.
    std::vector<std::uint8_t> flash(board.flash_data(), board.flash_data() + kFlashSize);
    for (std::uint32_t i = kSectorSize; i < 61 * kSectorSize; ++i) flash[i] = std::uint8_t(i * 7 + 3);
    capture([&] { static_cast<void>(build_digest_table(session, flash.data())); });
    board.load_flash_image(flash.data());
}

// The journal from SetUp recorded the firmware before the update, so it is refused with 5 and the
// reason is given both in the report and in the refusal.
TEST_F(JournalApplyTest, AJournalFromBeforeAFirmwareUpdateNeedsForce) {
    update_firmware(session_, board());
    erase_user_sector(board());
    Output output;
    EXPECT_EQ(run({kOwn.c_str(), "CV_NIC"}, output), 5);
    const std::string why = "it was written before the firmware on the board: it holds firmware 3.4.120, and sectors "
                            "1-60 of the flash changed since";
    EXPECT_NE(output.out.find("Written for   : this board, but " + why + "\n"), std::string::npos) << output.out;
    EXPECT_EQ(output.err, "Not written: " + why + "; give --force to write it anyway\n");
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), std::vector<std::uint8_t>(kSectorSize, 0xFF));
    EXPECT_TRUE(fs::exists(kOwn));
}

// Version 2 recorded no basis and tied ports by their addresses alone.
TEST_F(JournalApplyTest, AnOlderJournalNeedsForce) {
    // The format 2 copy sits beside kOwn, and its contents are the same sector image.
    write_file("older.bin", as_version_two(read_file(kOwn)));
    erase_user_sector(board());
    Output output;
    EXPECT_EQ(run({"older.bin", "CV_NIC"}, output), 5);
    EXPECT_EQ(output.err, "Not written: it is of the older format 2, which does not record the firmware it was "
                          "written for and may name another board's port; give --force to write it anyway\n");
    // Though refused, it is still read, so its serial number appears in the report.
    EXPECT_NE(output.out.find("Serial number : MX7A0001\n"), std::string::npos) << "it is read and shown";
    EXPECT_EQ(run({"--force", "--yes", "older.bin", "CV_NIC"}, output), 0);
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), own_sector_);
    // Forced, it restores the sector, but the file is kept.
    EXPECT_TRUE(fs::exists("older.bin")) << "only a journal tied beyond doubt is removed";
}

// A typed answer and the result journalapply must return for it.
struct AnswerCase {
    const char* name;
    std::string typed;
    std::int32_t result;
};

class JournalApplyForceTest : public JournalApplyTest, public testing::WithParamInterface<AnswerCase> {};

// Another board's journal over this board's erased sector: what it replaces
// and what it writes, then the operator's answer.
TEST_P(JournalApplyForceTest, AsksBeforeWritingWhatItWouldRefuse) {
    // --force without --yes: the report, then what the sector now holds and what would replace it,
    // then the question.
    erase_user_sector(board());
    const std::vector<std::uint8_t> other = other_sector();
    type_on_console(GetParam().typed);
    Output output;
    EXPECT_EQ(run({"--force", kOther.c_str(), "CV_NIC"}, output), GetParam().result);
    const std::string asked = "Sector 62 now : " + std::string(kCompletes) + "\n"
                              "Replaces      : serial number erased, no MAC slot\n"
                              "Writes        : serial number MX7A0002, MAC slot 0 00:0C:D7:00:30:01\n"
                              "Write it anyway? [y/N] ";
    ASSERT_NE(output.out.find(asked), std::string::npos) << output.out;
    // An accepted answer writes device 2's image into device 0's sector.
    if (GetParam().result == 0) {
        EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), other);
        return;
    }
    // On a refusal the question is the last thing on stdout, the result is 18, and no flash word
    // was written.
    EXPECT_EQ(output.out.substr(output.out.size() - std::string("[y/N] ").size()), "[y/N] ");
    EXPECT_EQ(output.err, "Not written: not confirmed\n");
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), std::vector<std::uint8_t>(kSectorSize, 0xFF));
    EXPECT_EQ(board().flash_stats.word_writes, 0u);
}

// Only a lone "y" or "Y" confirms; "n", the word "yes", an empty line and end of input all refuse
// with 18.
INSTANTIATE_TEST_SUITE_P(Answers, JournalApplyForceTest,
                         testing::Values(AnswerCase{"Yes", "y\n", 0}, AnswerCase{"UpperYes", "Y\n", 0},
                                         AnswerCase{"No", "n\n", 18}, AnswerCase{"Word", "yes\n", 18},
                                         AnswerCase{"Enter", "\n", 18}, AnswerCase{"NoAnswer", "", 18}),
                         [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Arguments after the program name, the expected result and the exact stderr.
struct RefusalCase {
    const char* name;
    std::vector<const char*> arguments;
    std::int32_t result;
    std::string err;
};

class JournalApplyRefusalTest : public JournalApplyTest, public testing::WithParamInterface<RefusalCase> {};

// Flipping one bit at byte 1000 makes damaged.bin fail its digest; every case must print nothing
// on stdout and leave the erased sector without a single word write.
TEST_P(JournalApplyRefusalTest, LeavesTheFlashAlone) {
    std::vector<std::uint8_t> damaged = read_file(kOwn);
    damaged[1000] ^= 0x01;
    write_file("damaged.bin", damaged);
    erase_user_sector(board());
    Output output;
    EXPECT_EQ(run(GetParam().arguments, output), GetParam().result);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, GetParam().err);
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), std::vector<std::uint8_t>(kSectorSize, 0xFF));
    EXPECT_EQ(board().flash_stats.word_writes, 0u);
}

// A missing and a damaged file both give 16 with the same message; a device number in the gap
// gives 23 and two lines on stderr.
INSTANTIATE_TEST_SUITE_P(
    Cases, JournalApplyRefusalTest,
    testing::Values(
        RefusalCase{"MissingFile", {"absent.bin", "CV_NIC"}, 16,
                    "Cannot use absent.bin: it is missing, unreadable, or no sector 62 journal\n"},
        RefusalCase{"DamagedJournal", {"damaged.bin", "CV_NIC"}, 16,
                    "Cannot use damaged.bin: it is missing, unreadable, or no sector 62 journal\n"},
        // Device 1 is the gap in this rig.
        RefusalCase{"AbsentDevice", {kOwn.c_str(), "CV_NIC1"}, 23,
                    "Interface 'CV_NIC1' is not valid. Exiting\nInterface 'CV_NIC1' is not valid\n"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// rfind(text, 0) == 0 checks that stderr begins with the text. A missing interface gives 1 and the
// usage line, --yes without --force gives 1, and -h prints the usage to stdout and returns 0.
TEST_F(JournalApplyTest, UsageErrorsAndHelp) {
    Output output;
    EXPECT_EQ(run({kOwn.c_str()}, output), 1);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err.rfind("journalapply: a journal file and an interface name are needed\n"
                               "usage: journalapply [--force [--yes]] JOURNAL INTERFACE\n",
                               0),
              0u)
        << output.err;
    EXPECT_EQ(run({"--yes", kOwn.c_str(), "CV_NIC"}, output), 1);
    EXPECT_EQ(output.err.rfind("journalapply: --yes goes with --force\n", 0), 0u) << output.err;
    EXPECT_EQ(run({"-h"}, output), 0);
    EXPECT_EQ(output.out.rfind("usage: journalapply [--force [--yes]] JOURNAL INTERFACE\n", 0), 0u);
    EXPECT_EQ(output.err, "");
}

}  // namespace
}  // namespace cv
