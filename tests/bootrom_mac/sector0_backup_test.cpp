// The sector-0 backup file "initbackup": its format, the round trip, and
// restores from damaged or missing files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "bootrom_mac_fixture.h"
#include "durable_file.h"
#include "flash_layout.h"
#include "sector0_backup.h"
#include "session.h"

namespace cv {
namespace {

using bmtest::capture;
using bmtest::Output;

// Tests the sector-0 backup against a simulated board: the save writes each word of sector 0 to
// "initbackup" as one CRLF text line, and the restore erases sector 0 and writes the words back
// from that file. The fixture snapshots sector 0 before each test, so a restore is judged by
// comparing flash with that snapshot. Damaged or missing files, injected flash read, write and
// erase faults, and failures at each durable-file step check the codes returned (0, 14, 16, -1),
// the exact messages, and that flash past the restored words is left alone. kWords is the line
// count: one line per 4-byte word, up to address 0xfffc.
constexpr std::uint32_t kWords = 16384;

// Copies the file's bytes unchanged, so the CR and LF bytes stay in place for the format checks.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Byte offset where line `number` (1-based) of a text starts.
std::size_t line_start(const std::string& text, int number) {
    std::size_t at = 0;
    for (int n = 1; n < number; ++n) at = text.find('\n', at) + 1;
    return at;
}

class Sector0BackupTest : public bmtest::BootMacTest {
protected:
    void SetUp() override {
        BootMacTest::SetUp();
        // Taken after the base SetUp, so every later comparison is against the board's contents
        // before the backup code ran.
        sector0_ = flash_bytes(0, kSectorSize);
    }
    // Saves the backup, then spoils sector 0 as a failed update would.
    std::string save_and_spoil() {
        // The nested EXPECT checks the return code inside the captured lambda; the outer one
        // requires that nothing went to stderr.
        EXPECT_EQ(capture([this] { EXPECT_EQ(save_sector0_backup(session_), 0); }).err, "");
        // Writes 0 to the first word of each 0x1000-byte block, so sector 0 no longer matches the
        // snapshot and a restore has real work to do.
        for (std::uint32_t a = 0; a < kSectorSize; a += 0x1000) board().poke_flash_word(a, 0);
        return text_of(bmtest::read_file("initbackup"));
    }
    std::vector<std::uint8_t> sector0_;
};

TEST_F(Sector0BackupTest, SavesOneCrLfLinePerWordInLowerCaseHex) {
    // Leading zeros must be dropped (0x00ABCDEF becomes "0xabcdef"), and the word at 0xFFFC
    // becomes the file's last line.
    board().poke_flash_word(0x10, 0x00ABCDEF);
    board().poke_flash_word(0xFFFC, 0xDEADBEEF);
    std::int32_t result = -1;
    const Output output = capture([&] { result = save_sector0_backup(session_); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.out + output.err, "");
    const std::string text = text_of(bmtest::read_file("initbackup"));
    char first[48];
    // Word 0 is whatever the board holds, so its expected line is formatted from a peek with %x:
    // lower case, no padding.
    std::snprintf(first, sizeof first, "tqeflash[0x0] = 0x%x\r\n", unsigned(board().peek_flash_word(0)));
    EXPECT_EQ(text.substr(0, std::string(first).size()), first);
    EXPECT_NE(text.find("\r\ntqeflash[0x10] = 0xabcdef\r\n"), std::string::npos);
    // 31 is the length of "tqeflash[0xfffc] = 0xdeadbeef\r\n": 16 for the name and address, 3 for
    // " = ", 10 for the value and 2 for CRLF.
    EXPECT_EQ(text.substr(text.size() - 31), "tqeflash[0xfffc] = 0xdeadbeef\r\n");
    // CR and LF counts both equal to kWords mean every line ends in CRLF, with no blank or extra
    // lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kWords);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), kWords);
    expect_flash_safe(board());
}

TEST_F(Sector0BackupTest, RestoreWritesEveryWordBack) {
    save_and_spoil();
    std::int32_t result = -1;
    const Output output = capture([&] { result = restore_sector0_backup(session_); });
    EXPECT_EQ(result, 0);
    int shown = 0;
    // The expected progress text is built by the fixture's phase_text for kWords steps, after the
    // fixed header.
    EXPECT_EQ(output.out, "Restoring flash...\n" + bmtest::phase_text(shown, bmtest::step_reports(kWords), 100));
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(flash_bytes(0, kSectorSize), sector0_);
    // Each flash write in the restore must happen with the flash lock held.
    EXPECT_EQ(board().flash_stats.writes_without_lock, 0u);
    expect_flash_safe(board());
}

// Another board's boot-ROM update in the same folder replaced "initbackup"
// between this run's save and its restore: the run writes its own sector 0
// back, never the other board's.
TEST_F(Sector0BackupTest, RestoreTakesThisRunsOwnSector0WhenTheFileWasReplaced) {
    std::string saved;
    // The save also hands its text to this run, and the restore is then given that text.
    EXPECT_EQ(capture([&] { EXPECT_EQ(save_sector0_backup(session_, &saved), 0); }).err, "");
    for (std::uint32_t a = 0; a < kSectorSize; a += 0x1000) board().poke_flash_word(a, 0);
    std::string other = saved;  // same shape, other words
    // Each value's first hex digit becomes '1', or '2' if it was '1', so every word differs while
    // line count and lengths stay the same.
    for (std::size_t at = other.find("= 0x"); at != std::string::npos; at = other.find("= 0x", at + 1))
        other[at + 4] = other[at + 4] == '1' ? '2' : '1';
    bmtest::write_text("initbackup", other);

    std::int32_t result = -1;
    // With this run's own text passed in, the restore notices that the file differs, writes this
    // run's words, and writes the file again (checked below).
    const Output output = capture([&] { result = restore_sector0_backup(session_, &saved); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.err, "initbackup no longer holds this board's sector 0 (another run replaced it); it is "
                          "written again\n");
    EXPECT_EQ(flash_bytes(0, kSectorSize), sector0_);
    EXPECT_EQ(text_of(bmtest::read_file("initbackup")), saved);
    expect_flash_safe(board());
}

struct DamageCase {
    const char* name;
    std::function<void(std::string&)> damage;
    // Count of leading words expected to match the snapshot; all later words must read as erased.
    std::uint32_t words_restored;
    // Exact text expected on stderr.
    std::string err;
};

class DamagedBackupTest : public Sector0BackupTest, public testing::WithParamInterface<DamageCase> {};

// The restore stops at the damage, names it and reports 16; the words
// before it are restored and the rest stay erased.
TEST_P(DamagedBackupTest, StopsAtTheDamageWithSixteen) {
    std::string text = save_and_spoil();
    GetParam().damage(text);
    bmtest::write_text("initbackup", text);
    // Snapshot of the user sector, to show that the restore writes nothing outside sector 0.
    const auto sector62 = flash_bytes(kUserSectorAddress, kSectorSize);
    std::int32_t result = 0;
    const Output output = capture([&] { result = restore_sector0_backup(session_); });
    EXPECT_EQ(result, 16);
    EXPECT_EQ(output.err, GetParam().err);
    EXPECT_EQ(output.out.substr(0, 19), "Restoring flash...\n");
    EXPECT_EQ(output.out.substr(output.out.size() - 8), " - DONE\n");
    // Words to bytes: for example, 99 words give 396 bytes restored, and the other bytes of the
    // sector must all be 0xFF.
    const std::uint32_t restored = GetParam().words_restored * 4;
    EXPECT_EQ(flash_bytes(0, restored), std::vector<std::uint8_t>(sector0_.begin(), sector0_.begin() + restored));
    EXPECT_EQ(flash_bytes(restored, kSectorSize - restored), std::vector<std::uint8_t>(kSectorSize - restored, 0xFF));
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), sector62);
    expect_flash_safe(board());
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedBackupTest,
    testing::Values(
        DamageCase{"GarbledValue",
                   [](std::string& t) { t[line_start(t, 100) + 22] = 'z'; }, 99,
                   "Line 100 of initbackup is damaged; sector 0 is restored only up to it\n"},
        DamageCase{"WrongPrefix", [](std::string& t) { t[line_start(t, 2)] = 'T'; }, 1,
                   "Line 2 of initbackup is damaged; sector 0 is restored only up to it\n"},
        DamageCase{"AddressOutsideSector0",
                   [](std::string& t) {
                       const std::size_t at = line_start(t, 3);
                       t.replace(at, t.find('\r', at) - at, "tqeflash[0x3e8000] = 0x0");
                   },
                   2, "Line 3 of initbackup is damaged; sector 0 is restored only up to it\n"},
        DamageCase{"LinesSwapped",
                   [](std::string& t) {
                       const std::size_t a = line_start(t, 5), b = line_start(t, 6), c = line_start(t, 7);
                       t = t.substr(0, a) + t.substr(b, c - b) + t.substr(a, b - a) + t.substr(c);
                   },
                   4, "Line 5 of initbackup is damaged; sector 0 is restored only up to it\n"},
        DamageCase{"OverlongLine", [](std::string& t) { t.insert(line_start(t, 7) + 21, 60, '0'); }, 6,
                   "Line 7 of initbackup is damaged; sector 0 is restored only up to it\n"},
        DamageCase{"EndsEarly", [](std::string& t) { t.resize(line_start(t, 16001)); }, 16000,
                   "initbackup ends at line 16001; sector 0 is restored only up to it\n"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(Sector0BackupTest, LastLineWithoutLineEndIsAccepted) {
    std::string text = save_and_spoil();
    // Drops the final CRLF; a last line ending at end of file still counts.
    text.resize(text.size() - 2);
    bmtest::write_text("initbackup", text);
    EXPECT_EQ(capture([this] { EXPECT_EQ(restore_sector0_backup(session_), 0); }).err, "");
    EXPECT_EQ(flash_bytes(0, kSectorSize), sector0_);
}

TEST_F(Sector0BackupTest, MissingBackupLeavesSector0Alone) {
    std::int32_t result = 0;
    // No save was made, so the file is absent; the restore fails before erasing, and sector 0
    // keeps its contents.
    const Output output = capture([&] { result = restore_sector0_backup(session_); });
    EXPECT_EQ(result, 16);
    EXPECT_EQ(output.out, "Restoring flash...\n");
    EXPECT_EQ(output.err, "Failed miserably to open file for reading\n");
    EXPECT_EQ(flash_bytes(0, kSectorSize), sector0_);
}

TEST_F(Sector0BackupTest, FailedWriteStopsWithFourteen) {
    save_and_spoil();
    cvsim::FaultPlan plan;
    // The word write at byte 0x200 fails, so the restore stops with 14 and prints nothing to
    // stderr; the first 0x200 bytes (128 words) are already back.
    plan.fail_word_write(0x200);
    arm(plan);
    std::int32_t result = 0;
    const Output output = capture([&] { result = restore_sector0_backup(session_); });
    EXPECT_EQ(result, 14);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(flash_bytes(0, 0x200), std::vector<std::uint8_t>(sector0_.begin(), sector0_.begin() + 0x200));
    expect_flash_safe(board());
}

TEST_F(Sector0BackupTest, SaveFailures) {
    // A directory in the way: the file cannot be created.
    std::filesystem::create_directory("initbackup");
    std::int32_t result = 0;
    Output output = capture([&] { result = save_sector0_backup(session_); });
    EXPECT_EQ(result, 16);
    EXPECT_EQ(output.err, "Failed to use initbackup for saving flash\nThe name initbackup is taken already\n");
    std::filesystem::remove("initbackup");

    // A failed flash read returns the read's code and leaves an older
    // backup as it was.
    bmtest::write_text("initbackup", "older\r\n");
    cvsim::FaultPlan plan;
    // The flash read at 0x4000 fails: the save returns the read's code, -1, prints nothing, and
    // leaves the older file as it was.
    plan.fail_word_read(0x4000);
    arm(plan);
    output = capture([&] { result = save_sector0_backup(session_); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(output.out + output.err, "");
    EXPECT_EQ(text_of(bmtest::read_file("initbackup")), "older\r\n");
    expect_flash_safe(board());
}

// The name is fixed: a longer backup of an earlier update is replaced
// whole, nothing of it left at the end.
TEST_F(Sector0BackupTest, ReplacesAnOlderBackupWhole) {
    // 600000 bytes is more than 16384 lines of at most 31 bytes each; any "xx" left would be a
    // tail of the old file.
    const std::string older(600000, 'x');  // longer than the new text
    bmtest::write_text("initbackup", older);
    EXPECT_EQ(capture([this] { EXPECT_EQ(save_sector0_backup(session_), 0); }).err, "");
    const std::string text = text_of(bmtest::read_file("initbackup"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kWords);
    EXPECT_EQ(text.find("xx"), std::string::npos);
}

// A backup that is not on the disk whole, or reads back otherwise, does
// not count as made; with an older backup in place, that goes too (it
// was partly written over).
struct SaveStepCase {
    const char* label;
    // The durable-file step that is forced to fail.
    DurableStep step;
    // Whether an older backup exists before the save.
    bool older_file;
    // Expected start of stderr; the reason has to follow it.
    const char* first_line;
};

class Sector0SaveNotOnDiskTest : public Sector0BackupTest, public testing::WithParamInterface<SaveStepCase> {
protected:
    void TearDown() override {
        // Clears the forced failure so that later tests' saves succeed.
        fail_durable_step_for_tests(std::nullopt);
        Sector0BackupTest::TearDown();
    }
};

TEST_P(Sector0SaveNotOnDiskTest, FailsWith16AndLeavesNoBackup) {
    if (GetParam().older_file) bmtest::write_text("initbackup", "older\r\n");
    fail_durable_step_for_tests(GetParam().step);
    std::int32_t result = 0;
    const Output output = capture([&] { result = save_sector0_backup(session_); });
    EXPECT_EQ(result, 16);
    // rfind from position 0 returning 0 is a prefix test.
    EXPECT_EQ(output.err.rfind(GetParam().first_line, 0), 0u) << output.err;
    EXPECT_GT(output.err.size(), std::string(GetParam().first_line).size()) << "the reason follows";
    // A file remains only when creation fails over an older backup; every other failing step
    // leaves no file at all, not even the older one.
    EXPECT_EQ(bmtest::file_exists("initbackup"), GetParam().step == DurableStep::create && GetParam().older_file);
    expect_flash_safe(board());
}

constexpr const char* kCannotUse = "Failed to use initbackup for saving flash\n";
constexpr const char* kCannotWrite = "Failed to write to file initbackup for backup\n";

INSTANTIATE_TEST_SUITE_P(
    Steps, Sector0SaveNotOnDiskTest,
    testing::Values(SaveStepCase{"CreateNew", DurableStep::create, false, kCannotUse},
                    SaveStepCase{"OpenOlder", DurableStep::create, true, kCannotUse},
                    SaveStepCase{"WriteNew", DurableStep::write, false, kCannotWrite},
                    SaveStepCase{"WriteOverOlder", DurableStep::write, true, kCannotWrite},
                    SaveStepCase{"SyncFile", DurableStep::sync_file, true, kCannotWrite},
                    SaveStepCase{"SyncFolder", DurableStep::sync_folder, false, kCannotWrite},
                    SaveStepCase{"ReadBack", DurableStep::read_back, true, kCannotWrite}),
    [](const testing::TestParamInfo<SaveStepCase>& info) { return std::string(info.param.label); });

// Lines written over a sector that is not erased would corrupt it.
TEST_F(Sector0BackupTest, Sector0ThatCannotBeErasedIsNotWrittenOver) {
    save_and_spoil();
    const auto spoiled = flash_bytes(0, kSectorSize);
    cvsim::FaultPlan plan;
    // The first sector erase hangs, so sector 0 stays in its spoiled state.
    plan.board_faults.sector_erase_hangs = 1;
    arm(plan);
    std::int32_t result = 0;
    const Output output = capture([&] { result = restore_sector0_backup(session_); });
    EXPECT_EQ(result, 14);
    EXPECT_EQ(output.out, "Restoring flash...\n\nRom Erase Sector wait failed!!!\n");
    EXPECT_EQ(output.err, "Sector 0 could not be erased; initbackup is not written back\n");
    EXPECT_EQ(flash_bytes(0, kSectorSize), spoiled);
    // Not one word write is issued, so the spoiled contents stay exactly as they were.
    EXPECT_EQ(board().flash_stats.word_writes, 0u);
}

}  // namespace
}  // namespace cv
