// The boot-ROM update from a descriptor: the whole flow on the simulated
// adapter, refusals before the flash is touched, and each failure after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "board_records.h"
#include "bootrom_mac_fixture.h"
#include "bootrom_update.h"
#include "digest_table.h"
#include "durable_file.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "flash_verify.h"
#include "md5_digest.h"
#include "registers.h"
#include "session.h"

namespace cv {
namespace {

using bmtest::capture;
using bmtest::Output;

// Sizes and places of the three files kDescriptor names for type 11: boot.bin at 0, init.bin at
// 0x4000 and tail.bin at 0x8000.
constexpr std::uint32_t kBootSize = 0x3000;
constexpr std::uint32_t kInitAddress = 0x4000;
constexpr std::uint32_t kInitSize = 0x200;
constexpr std::uint32_t kTailAddress = 0x8000;
// Where the update records the boot-ROM version: 0x83C into the user area.
constexpr std::uint32_t kVersionAddress = kUserAreaAddress + 0x83C;
// 2.1.7 packed the way parse_bootrom_version packs it: build 7 in the upper half, minor 1 next,
// major 2 in the low byte.
constexpr std::uint32_t kVersion217 = 0x00070102;

// A block for another board type first (its file does not exist and is
// never looked at), then the block of the default rig's board (type 11).
const std::string kDescriptor =
    "# boot ROM sample\n"
    "brdtype=12\n"
    "version=9.9.9\n"
    "addr=0x0\n"
    "file=other.bin\n"
    "\n"
    "brdtype=11\n"
    "version=2.1.7\n"
    "addr=0x0\n"
    "file=boot.bin\n"
    "addr=0x4000\n"
    "file=init.bin\n"
    "addr=0x8000\n"
    "file=tail.bin\n";

// A type-11 block with its version line second, followed by the given addr/file lines.
std::string block11(const std::string& pairs) { return "brdtype=11\nversion=2.1.7\n" + pairs; }

// Percent reports of writing a file of `size` bytes word by word.
std::vector<int> file_reports(std::uint32_t size) {
    std::vector<int> reports;
    // The percent after each 4-byte word, with the last partial word counted only up to size. Size
    // 5 gives 80 after the first word, then min(8, 5) * 100 / 5 = 100 after the second.
    for (std::uint32_t done = 4; done < size + 4; done += 4) reports.push_back(int(100 * std::min(done, size) / size));
    return reports;
}

class BootRomUpdateTest : public bmtest::BootMacTest {
protected:
    // Each test starts with the three files and the descriptor in the working directory, plus
    // snapshots of the whole flash and of the board's own data to compare against.
    void SetUp() override {
        BootMacTest::SetUp();
        boot_ = bmtest::sample_bytes(kBootSize, 1);
        init_ = flash_bytes(kInitAddress, kInitSize);  // the board record, as a real init section carries it
        tail_ = {0x11, 0x22, 0x33, 0x44, 0x55};
        bmtest::write_file("boot.bin", boot_);
        bmtest::write_file("init.bin", init_);
        bmtest::write_file("tail.bin", tail_);
        bmtest::write_text("boot.txt", kDescriptor);
        before_ = whole_flash();
        data_ = board_data(board());
    }

    std::int32_t update(Output* output, const char* path = "boot.txt") {
        // Preset to -2, which no test here expects, so an update that never ran cannot pass as any
        // expected result.
        std::int32_t result = -2;
        *output = capture([&] { result = run_bootrom_update(session_, path); });
        return result;
    }

    // Sector 0 as the descriptor's files make it.
    std::vector<std::uint8_t> new_sector0() const {
        // Bytes that no file covers stay 0xFF, the erased value.
        std::vector<std::uint8_t> sector(kSectorSize, 0xFF);
        std::copy(boot_.begin(), boot_.end(), sector.begin());
        std::copy(init_.begin(), init_.end(), sector.begin() + kInitAddress);
        std::copy(tail_.begin(), tail_.end(), sector.begin() + kTailAddress);
        std::fill_n(sector.begin() + kTailAddress + 5, 3, 0x00);  // the last word completed with zeros
        return sector;
    }
    std::vector<std::uint8_t> old(std::uint32_t address, std::uint32_t size) const {
        return std::vector<std::uint8_t>(before_.begin() + address, before_.begin() + address + size);
    }
    // The file write stopped at `address`: sector 0 holds boot.bin up to it.
    void expect_sector0_written_up_to(std::uint32_t address) {
        // Written up to address and erased after it: the failing word and everything past it stay
        // 0xFF.
        EXPECT_EQ(flash_bytes(0, address), std::vector<std::uint8_t>(boot_.begin(), boot_.begin() + address));
        EXPECT_EQ(flash_bytes(address, kSectorSize - address), std::vector<std::uint8_t>(kSectorSize - address, 0xFF));
    }
    void expect_sectors_62_63_untouched() {
        // Sectors 62 and 63 are compared as one run of two sectors from kUserSectorAddress against
        // their content before the update.
        EXPECT_EQ(flash_bytes(kUserSectorAddress, 2 * kSectorSize), old(kUserSectorAddress, 2 * kSectorSize));
    }

    std::vector<std::uint8_t> boot_, init_, tail_, before_;
    bmtest::BoardData data_;
};

TEST_F(BootRomUpdateTest, WritesSector0RecordsTheVersionCopiesToSector63AndRefreshesTheDigests) {
    Output output;
    ASSERT_EQ(update(&output), 0);
    // shown carries across the four phases: boot.bin, init.bin, tail.bin, and the word-by-word
    // copy of sector 0 to sector 63.
    int shown = 0;
    std::string expected = "Writing init section...\n";
    expected += bmtest::phase_text(shown, file_reports(kBootSize), 100);
    expected += bmtest::phase_text(shown, file_reports(kInitSize), 100);
    expected += bmtest::phase_text(shown, file_reports(5), 100);
    expected += bmtest::phase_text(shown, bmtest::step_reports(kWordsPerSector), 100);
    EXPECT_EQ(output.out, expected);
    EXPECT_EQ(output.err, "");

    const auto sector0 = new_sector0();
    EXPECT_EQ(flash_bytes(0, kSectorSize), sector0);
    // Sector 63 holds the same bytes as the new sector 0.
    EXPECT_EQ(flash_bytes(kBootCopyAddress, kSectorSize), sector0);
    EXPECT_EQ(board().peek_flash_word(kVersionAddress), kVersion217);
    EXPECT_EQ(board_data(board()), data_);
    // From 0x10000 for 0x3D0000 bytes: everything between sector 0 and sector 62 is left alone.
    EXPECT_EQ(flash_bytes(0x10000, 0x3D0000), old(0x10000, 0x3D0000));  // sectors 1-61

    Md5Digest slot{};
    ASSERT_EQ(read_sector_digest(session_, digest_slot_address(0), slot), 0);
    // Both digest slots hold the MD5 of the new sector 0, and verify_flash then accepts the whole
    // flash.
    EXPECT_EQ(slot, md5_of(sector0.data(), sector0.size()));
    ASSERT_EQ(read_sector_digest(session_, digest_slot_address(kBootCopySector), slot), 0);
    EXPECT_EQ(slot, md5_of(sector0.data(), sector0.size()));
    const Output verify = capture([this] { EXPECT_EQ(verify_flash(session_), 0); });
    EXPECT_EQ(verify.err, "");

    // The sector-0 backup holds the old sector 0 and stays behind.
    const auto backup = bmtest::read_file("initbackup");
    char first[48];
    // The backup is text: its first line gives the old sector's first word, read little-endian, in
    // hex.
    std::snprintf(first, sizeof first, "tqeflash[0x0] = 0x%x\r\n", unsigned(cvsim::load_le32(before_.data())));
    EXPECT_EQ(std::string(backup.begin(), backup.begin() + long(std::strlen(first))), first);
    EXPECT_TRUE(bmtest::list_journals(session_).empty()) << "the journal goes once the sector holds it";
    expect_flash_safe(board());
}

// 0xFFF bytes at 0xF000 end at 0xFFFE and are written, and the word write completes byte 0xFFFF
// with zero. A 0x1000-byte file at 0xF000, which reaches 0xFFFF itself, is refused among the
// refusals below.
TEST_F(BootRomUpdateTest, FileEndingAtTheSectorsLastByteButOneIsAccepted) {
    bmtest::write_file("fits.bin", bmtest::sample_bytes(0xFFF, 2));
    bmtest::write_text("boot.txt", block11("addr=0x0\nfile=boot.bin\naddr=0xF000\nfile=fits.bin\n"));
    Output output;
    EXPECT_EQ(update(&output), 0);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(flash_bytes(0xF000, 0xFFF), bmtest::sample_bytes(0xFFF, 2));
    EXPECT_EQ(board().flash_data()[0xFFFF], 0x00);  // the last word completed with a zero byte
}

// ---- refusals before anything is written -------------------------------------

struct RefusalCase {
    const char* name;
    std::string descriptor;  // written to boot.txt unless empty
    std::int32_t result;
    std::string err;
    // Optional: arms board faults before the update runs.
    std::function<void(cvsim::FaultPlan&)> faults = nullptr;
};

class BootRomRefusalTest : public BootRomUpdateTest, public testing::WithParamInterface<RefusalCase> {};

// Every refusal happens before the flash is touched: no word written, no sector erased, no
// initbackup, the flash equal to the snapshot, and the lock and protection as expect_flash_safe
// requires.
TEST_P(BootRomRefusalTest, LeavesTheFlashUntouched) {
    const RefusalCase& c = GetParam();
    // adir and big.bin exist for the rows that name them; an empty descriptor removes boot.txt
    // altogether.
    std::filesystem::create_directory("adir");
    bmtest::write_file("big.bin", bmtest::sample_bytes(0x1000, 3));
    if (c.descriptor.empty())
        std::filesystem::remove("boot.txt");
    else
        bmtest::write_text("boot.txt", c.descriptor);
    if (c.faults) {
        cvsim::FaultPlan plan;
        c.faults(plan);
        arm(plan);
    }
    Output output;
    EXPECT_EQ(update(&output), c.result);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, c.err);
    EXPECT_EQ(board().flash_stats.word_writes, 0u);
    EXPECT_EQ(board().flash().stats.sector_erases, 0u);
    EXPECT_FALSE(bmtest::file_exists("initbackup"));
    EXPECT_TRUE(whole_flash() == before_);
    expect_flash_safe(board());
}

const std::string kPairs = "addr=0x0\nfile=boot.bin\n";

// Traced from the rows: a descriptor that cannot be read gives 31. A block that is absent, has an
// odd record count, has no addr/file pair, has version not second, or has file before addr gives
// 31 with invalid format. A version that parse_bootrom_version refuses gives 29. A missing file, a
// directory, or a file at a negative address or reaching the sector's last byte gives 16. An
// unreadable board-type word gives 31.
INSTANTIATE_TEST_SUITE_P(
    Refusals, BootRomRefusalTest,
    testing::Values(
        RefusalCase{"DescriptorMissing", "", 31, "Cannot open boot.txt for reading\nError in reading boot.txt\n"},
        RefusalCase{"OnlyAnotherBoardsBlock", "brdtype=12\nversion=1.0.0\n" + kPairs, 31, "invalid format: boot.txt\n"},
        RefusalCase{"OddCount", block11("addr=0x0\n"), 31, "invalid format: boot.txt\n"},
        RefusalCase{"NoPair", "brdtype=11\nversion=2.1.7\nbrdtype=11\nversion=2.1.7\n", 31,
                    "invalid format: boot.txt\n"},
        RefusalCase{"VersionNotSecond", "brdtype=11\n" + kPairs + "version=2.1.7\n", 31, "invalid format: boot.txt\n"},
        RefusalCase{"PairOutOfOrder", block11("file=boot.bin\naddr=0x0\n"), 31, "invalid format: boot.txt\n"},
        RefusalCase{"CarriageReturnLineEnds", "brdtype=11\r\nversion=2.1.7\r\naddr=0x0\r\nfile=boot.bin\r\n", 31,
                    "Error in reading boot.txt\n"},
        RefusalCase{"VersionRefused", "brdtype=11\nversion=2.1\n" + kPairs, 29, "Failed to get Bios version\n"},
        RefusalCase{"FileMissing", block11(kPairs + "addr=0x4000\nfile=nothere.bin\n"), 16,
                    "No such file or directory:Failed to open nothere.bin\nNo file(nothere.bin) found.\n"},
        RefusalCase{"FileIsADirectory", block11("addr=0x0\nfile=adir\n"), 16, "No file(adir) found.\n"},
        RefusalCase{"FileFillsTheSectorToItsLastByte", block11(kPairs + "addr=0xF000\nfile=big.bin\n"), 16,
                    "Only flashing 1st sector is supported now.\n"},
        RefusalCase{"NegativeAddress", block11("addr=-4\nfile=tail.bin\n"), 16,
                    "Only flashing 1st sector is supported now.\n"},
        RefusalCase{"BoardTypeUnreadable", kDescriptor, 31, "Cannot get boardtype from flash\n",
                    [](cvsim::FaultPlan& plan) { plan.fail_word_read(kBoardTypeAddress); }}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// ---- failures while sector 0 is rewritten -------------------------------------

TEST_F(BootRomUpdateTest, WrittenWordThatDoesNotStickIsCaughtByTheDigestAndSector0Restored) {
    cvsim::FaultPlan plan;
    plan.driver_status(51, 0, 0x100, 0x103).times = 1;  // reported written, nothing programmed
    arm(plan);
    Output output;
    // Result 1: the digest check after the write catches the word that was reported written, and
    // sector 0 comes back from initbackup, leaving the flash as before.
    EXPECT_EQ(update(&output), 1);
    EXPECT_EQ(output.err, "MD5 of boot.bin and written flash didn't match.\n");
    EXPECT_NE(output.out.find(" - DONE\nRestoring flash...\n"), std::string::npos);
    EXPECT_TRUE(whole_flash() == before_);
    expect_flash_safe(board());
}

TEST_F(BootRomUpdateTest, FailedWriteRestoresSector0FromTheBackup) {
    cvsim::FaultPlan plan;
    // times = 1 makes only the first write at 0x2000 fail, so the restore's write of the same word
    // succeeds and the flash ends as before.
    plan.fail_word_write(0x2000).times = 1;
    arm(plan);
    Output output;
    EXPECT_EQ(update(&output), 1);
    EXPECT_EQ(output.err, "Failed to write file boot.bin to flash\n");
    EXPECT_TRUE(whole_flash() == before_);
    expect_flash_safe(board());
}

TEST_F(BootRomUpdateTest, WithoutABackupAFailedWriteReportsPossibleCorruption) {
    // A folder with the backup's name keeps initbackup from being made.
    std::filesystem::create_directory("initbackup");  // cannot be created
    cvsim::FaultPlan plan;
    // Without times, the write at 0x2000 fails every time. With no backup, no restore is tried,
    // and the flow stops before sectors 62 and 63.
    plan.fail_word_write(0x2000);
    arm(plan);
    Output output;
    EXPECT_EQ(update(&output), 1);
    EXPECT_EQ(output.err,
              "Failed to use initbackup for saving flash\n"
              "The name initbackup is taken already\n"
              "Failed to write file boot.bin to flash\n"
              "Flash may be corrupted.\n");
    EXPECT_EQ(output.out.find("Restoring flash"), std::string::npos);
    expect_sector0_written_up_to(0x2000);
    expect_sectors_62_63_untouched();
    expect_flash_safe(board());
}

// An initbackup that reads back otherwise than sector 0 was read is never
// written into the flash: the failure says so and sector 0 stays as far
// as it was written.
TEST_F(BootRomUpdateTest, BackupThatDoesNotReadBackIsNotRestoredFrom) {
    // The read-back of initbackup fails, so sector 0 is never restored from that file, and the
    // file is gone after the run. The step failure is cleared right after the update so later
    // tests run without it.
    fail_durable_step_for_tests(DurableStep::read_back, "initbackup");
    cvsim::FaultPlan plan;
    plan.fail_word_write(0x2000);
    arm(plan);
    Output output;
    EXPECT_EQ(update(&output), 1);
    fail_durable_step_for_tests(std::nullopt);
    EXPECT_EQ(output.err,
              "Failed to write to file initbackup for backup\n"
              "The file read back differs from what was written: initbackup\n"
              "Failed to write file boot.bin to flash\n"
              "Flash may be corrupted.\n");
    EXPECT_EQ(output.out.find("Restoring flash"), std::string::npos);
    EXPECT_FALSE(bmtest::file_exists("initbackup"));
    expect_sector0_written_up_to(0x2000);
    expect_flash_safe(board());
}

// Names the power-cut trace file; nullptr: none.
void set_trace_file(const char* path) {
#ifdef _WIN32
    // On Windows the variable is set to an empty string in place of being removed.
    _putenv_s(kFsyncTraceVariable, path != nullptr ? path : "");
#else
    if (path != nullptr)
        setenv(kFsyncTraceVariable, path, 1);
    else
        unsetenv(kFsyncTraceVariable);
#endif
}

// initbackup (and the sector 62 journal) are synced, each file before its
// folder, before sector 0 is erased.
TEST_F(BootRomUpdateTest, BackupIsSyncedWithItsFolderBeforeSector0IsErased) {
    // The trace file is snapshotted at the first sector-erase instruction; the check on at_erase
    // keeps later erases from reading it again.
    const std::string trace = (std::filesystem::current_path() / "fsync-trace.txt").string();
    set_trace_file(trace.c_str());
    std::vector<std::string> at_erase;
    set_write_hook([&](std::uint32_t address, std::uint32_t value) {
        if (!at_erase.empty() || address != reg::kRomInstruction || value != flash_op::kSectorErase) return;
        std::ifstream in(trace, std::ios::binary);
        for (std::string line; std::getline(in, line);) at_erase.push_back(line);
        at_erase.push_back("(erase)");
    });
    Output output;
    const std::int32_t result = update(&output);
    // Cleared before the assertions, so a failed ASSERT cannot leave tracing on for later tests.
    set_trace_file(nullptr);
    ASSERT_EQ(result, 0) << output.err;
    const std::string folder = std::filesystem::current_path().string();
    const std::string backup = (std::filesystem::current_path() / "initbackup").string();
    // The backup's synced line must carry its size, equal to the file's size after the run, and
    // the very next line must sync its folder.
    const auto synced = std::find_if(at_erase.begin(), at_erase.end(), [&](const std::string& line) {
        return line.rfind("synced " + backup + " ", 0) == 0;
    });
    ASSERT_NE(synced, at_erase.end()) << testing::PrintToString(at_erase);
    EXPECT_EQ(*synced, "synced " + backup + " " + std::to_string(bmtest::read_file("initbackup").size()));
    ASSERT_NE(synced + 1, at_erase.end());
    EXPECT_EQ(*(synced + 1), "synced-dir " + folder);
    // Any synced journal line before the erase will do; the name after the prefix is not checked.
    const auto journal = std::find_if(at_erase.begin(), at_erase.end(), [&](const std::string& line) {
        return line.rfind("synced " + (std::filesystem::path(folder) / "sector62journal_").string(), 0) == 0;
    });
    EXPECT_NE(journal, at_erase.end()) << "the journal too, before any erase";
}

TEST_F(BootRomUpdateTest, RestoreThatFailsTooReportsPossibleCorruption) {
    cvsim::FaultPlan plan;
    // The write at 0x2000 fails for the update and again for the restore, so only the words before
    // 0x2000 come back.
    plan.fail_word_write(0x2000);
    arm(plan);
    Output output;
    EXPECT_EQ(update(&output), 1);
    EXPECT_EQ(output.err, "Failed to write file boot.bin to flash\nFlash may be corrupted.\n");
    EXPECT_NE(output.out.find("Restoring flash...\n"), std::string::npos);
    EXPECT_EQ(flash_bytes(0, 0x2000), old(0, 0x2000));  // restored up to the failing word
    expect_sectors_62_63_untouched();
    expect_flash_safe(board());
}

// ---- failures after sector 0 is written -----------------------------------------

TEST_F(BootRomUpdateTest, LockLostAfterSector62EraseSavesTheAreasToARecoveryFile) {
    // The lock is refused from the erase of sector 62 for the whole wait, so the flow cannot write
    // that sector back and saves to a file what it would have written.
    take_lock_after_user_sector_erase(0, kWholeWait);
    // The expected recovery file: an erased sector image with the user area, VPD and reserved area
    // at their offsets in sector 62 and the new version word in place, sealed as the sector itself
    // would be.
    std::vector<std::uint8_t> expected(kSectorSize, 0xFF);
    const auto place = [&](std::uint32_t address, std::uint32_t size) {
        std::copy_n(before_.begin() + address, size, expected.begin() + (address - kUserSectorAddress));
    };
    place(kUserAreaAddress, kUserAreaSize);
    place(kVpdAddress, kVpdSize);
    place(kReservedAddress, kReservedSize);
    cvsim::store_le32(expected.data() + (kVersionAddress - kUserSectorAddress), kVersion217);
    flashtest::seal_user_sector_image(expected);

    Output output;
    EXPECT_EQ(update(&output), 14);
    EXPECT_EQ(output.err,
              "Flash lock not available after erasing sector 62; user area, VPD and reserved area saved to "
              "sector62recovery.bin\n");
    EXPECT_EQ(bmtest::read_file("sector62recovery.bin"), expected);
    // Sector 0 already holds the new files, but the copy to sector 63 never ran.
    EXPECT_EQ(flash_bytes(0, kSectorSize), new_sector0());
    EXPECT_EQ(flash_bytes(kBootCopyAddress, kSectorSize), old(kBootCopyAddress, kSectorSize));
    expect_flash_safe(board());
}

TEST_F(BootRomUpdateTest, LockBusyForAWhileAfterSector62EraseIsWaitedFor) {
    // Three rounds of attempts are refused after the erase; the flow waits them out and finishes
    // with 0.
    take_lock_after_user_sector_erase(0, 3 * std::uint64_t(kFlashLockAttempts));
    Output output;
    EXPECT_EQ(update(&output), 0);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(board().peek_flash_word(kVersionAddress), kVersion217);
    EXPECT_EQ(board_data(board()), data_);
    expect_flash_safe(board());
}

// The spare copy does not undo the update, but a copy that is not there
// is no success: the check at the end reads sector 63 back.
TEST_F(BootRomUpdateTest, FailedCopyToSector63GoesOnAndEndsWith14) {
    // Every write at this word of sector 63 fails. The flow goes on and records the version, and
    // verify_flash still passes, yet the read-back of sector 63 makes the result 14.
    cvsim::FaultPlan plan;
    plan.fail_word_write(kBootCopyAddress + 0x40);
    arm(plan);
    Output output;
    EXPECT_EQ(update(&output), 14);
    EXPECT_EQ(output.err, "Failed to backup crbinit region\nSector 63 does not hold the copy of sector 0\n");
    EXPECT_EQ(board().peek_flash_word(kVersionAddress), kVersion217);
    EXPECT_EQ(capture([this] { EXPECT_EQ(verify_flash(session_), 0); }).err, "");
    expect_flash_safe(board());
}

TEST_F(BootRomUpdateTest, DigestNotRefreshedGivesSixteen) {
    cvsim::FaultPlan plan;
    plan.fail_word_read(kBootCopyAddress + 0x100);  // only the digest of sector 63 reads there
    arm(plan);
    Output output;
    // 16 with nothing on the error stream: the digest of sector 63 could not be refreshed, while
    // the version and board data were still written.
    EXPECT_EQ(update(&output), 16);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(board().peek_flash_word(kVersionAddress), kVersion217);
    EXPECT_EQ(board_data(board()), data_);
    expect_flash_safe(board());
}


// ---- nothing is written before sector 62 is known to be safe ----------------------

class BootRomUnwritableFolderTest : public BootRomUpdateTest,
                                    public testing::WithParamInterface<flashtest::Unwritable> {};

// The files lie elsewhere; only the working directory takes no file.
TEST_P(BootRomUnwritableFolderTest, StopsWithSixteenBeforeSector0IsTouched) {
    // The descriptor and boot.bin stay in the test directory, named by full path, written before
    // the working directory is made unwritable.
    const std::filesystem::path files = test_directory();
    bmtest::write_text("elsewhere.txt", block11("addr=0x0\nfile=" + (files / "boot.bin").string() + "\n"));
    const std::string descriptor = (files / "elsewhere.txt").string();
    // Skipped when a read-only folder still takes files for this user, which would leave nothing
    // to test.
    if (!enter_unwritable_directory(GetParam())) GTEST_SKIP() << "this user writes into a read-only folder";
    const std::string folder =
        GetParam() == flashtest::Unwritable::removed ? "the working directory" : std::filesystem::current_path().string();
    Output output;
    EXPECT_EQ(update(&output, descriptor.c_str()), 16);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "Cannot save sector 62 to sector62journal_MX7A0001_000CD7001001.bin in " + folder +
                              " before erasing it\n");
    // No sector erased and the flash unchanged: sector 62 must be saved to a journal before any
    // erase.
    EXPECT_TRUE(whole_flash() == before_);
    EXPECT_EQ(board().flash().stats.sector_erases, 0u);
    expect_flash_safe(board());
}

INSTANTIATE_TEST_SUITE_P(Folders, BootRomUnwritableFolderTest,
                         testing::Values(flashtest::Unwritable::removed, flashtest::Unwritable::read_only),
                         [](const testing::TestParamInfo<flashtest::Unwritable>& info) {
                             return std::string(info.param == flashtest::Unwritable::removed ? "Removed" : "ReadOnly");
                         });

TEST_F(BootRomUpdateTest, ProtectionThatCannotBeRemovedStopsBeforeSector0IsTouched) {
    cvsim::FaultPlan plan;
    plan.driver_status(2, 5, 0x0931000C, 0x0931000C).times = 1;  // the unprotect's status write is lost
    arm(plan);
    Output output;
    // 14 with no journal written: the protection is dealt with before sector 62 is saved.
    EXPECT_EQ(update(&output), 14);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "Cannot remove the flash's write protection; the boot ROM is not updated\n");
    EXPECT_TRUE(whole_flash() == before_);
    EXPECT_TRUE(bmtest::list_journals(session_).empty());
    expect_flash_safe(board());
}

// An erased sector 62 with another board's journal beside it: the update
// stops before sector 0 is touched, and no identity moves.
TEST_F(BootRomUpdateTest, AnotherBoardsJournalForAnErasedSector62StopsTheUpdate) {
    // On the two-fiber rig, a journal of the second device's sector 62 is placed in the folder.
    // Then sector 62 of device 0's board is erased and the snapshot retaken, so only an unchanged
    // flash counts.
    use_rig(flashtest::two_fiber_rig());
    const std::string other = journal_of_device(flashtest::kSecondFiberDevice);
    const auto journal = bmtest::read_file(other);
    erase_user_sector(board());
    before_ = whole_flash();
    Output output;
    // 16: the journal's MACs are not this board's, so it is not applied and the file stays as it
    // was.
    EXPECT_EQ(update(&output), 16);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "Journal " + other + " not taken: it was written for the board with port MAC addresses "
                          "00:0C:D7:00:30:01, not for this one (00:0C:D7:00:10:01)\nSector 62 looks unfinished and "
                          "no journal in " + std::filesystem::current_path().string() + " belongs to this board "
                          "beyond doubt; the flash is left as it is (journalapply writes the one you choose)\n");
    EXPECT_TRUE(whole_flash() == before_);
    EXPECT_EQ(bmtest::read_file(other), journal);
    expect_flash_safe(board());
}

// ---- erases that fail: nothing is written over a sector that is not erased ---------

TEST_F(BootRomUpdateTest, Sector0ThatCannotBeErasedIsNotWritten) {
    cvsim::FaultPlan plan;
    plan.board_faults.sector_erase_hangs = 2;  // the update's erase and the restore's
    arm(plan);
    Output output;
    // Both erases hang and erase nothing, so the flash stays as before even though the result is 1
    // and corruption is reported.
    EXPECT_EQ(update(&output), 1);
    EXPECT_EQ(output.out, "Writing init section...\n\nRom Erase Sector wait failed!!!\nRestoring flash...\n"
                          "\nRom Erase Sector wait failed!!!\n");
    EXPECT_EQ(output.err, "Sector 0 could not be erased; the boot ROM files are not written\n"
                          "Sector 0 could not be erased; initbackup is not written back\n"
                          "Flash may be corrupted.\n");
    EXPECT_TRUE(whole_flash() == before_);
    expect_flash_safe(board());
}

TEST_F(BootRomUpdateTest, Sector0WhoseFirstEraseFailsComesBackFromTheBackup) {
    cvsim::FaultPlan plan;
    plan.board_faults.sector_erase_hangs = 1;
    arm(plan);
    // Only the update's erase hangs; it erases nothing, and the flash ends as before with just the
    // one message.
    Output output;
    EXPECT_EQ(update(&output), 1);
    EXPECT_EQ(output.err, "Sector 0 could not be erased; the boot ROM files are not written\n");
    EXPECT_TRUE(whole_flash() == before_);
    expect_flash_safe(board());
}

TEST_F(BootRomUpdateTest, Sector63ThatCannotBeErasedKeepsItsOldCopy) {
    // Only the erase of the copy sector hangs: sector 63 keeps its old copy while sector 0 and the
    // version are new, and verify_flash still passes.
    hang_next_erase_of(kBootCopySector);
    Output output;
    EXPECT_EQ(update(&output), 14);
    EXPECT_EQ(output.err, "Failed to backup crbinit region\nSector 63 does not hold the copy of sector 0\n");
    EXPECT_EQ(flash_bytes(kBootCopyAddress, kSectorSize), old(kBootCopyAddress, kSectorSize));
    EXPECT_EQ(flash_bytes(0, kSectorSize), new_sector0());
    EXPECT_EQ(board().peek_flash_word(kVersionAddress), kVersion217);
    EXPECT_EQ(capture([this] { EXPECT_EQ(verify_flash(session_), 0); }).err, "");
    expect_flash_safe(board());
}

}  // namespace
}  // namespace cv
