// Full flash backups and their restore, the reserved-area copy and the
// whole-image write, against the simulated adapter.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "board_records.h"
#include "durable_file.h"
#include "firmware_fixture.h"
#include "firmware_write.h"
#include "flash_backup.h"
#include "flash_erase.h"
#include "flash_layout.h"
#include "flash_progress.h"
#include "flash_protection.h"
#include "flash_verify.h"
#include "digest_table.h"
#include "md5_digest.h"
#include "rom_image.h"
#include "session.h"

namespace cv {
namespace {

using fwtest::capture;
using fwtest::FirmwareTest;
using fwtest::Output;

namespace fs = std::filesystem;

constexpr std::uint32_t kSerialAddress = kUserAreaAddress + kUaSerialNumber;
constexpr std::uint32_t kMacSlotAddress = kUserAreaAddress + kUaMacSlots;
constexpr std::uint32_t kVersionAddress = kUserAreaAddress + kUaFirmwareVersion;

// The console text of one counted phase of `total` steps that completes
// `done` of them, starting when the last shown percent is `last_shown`.
std::string phase_text(std::int64_t total, std::int64_t done, std::int32_t last_shown = 0, bool finished = true) {
    // Builds the expected console text by replaying the percent rule: one "\r NNN% " each time the
    // integer percent changes, nothing when it repeats. For example, total 4, done 4 and
    // last_shown 0 give the following: i=0 yields 0, which is skipped; then come 025, 050 and 075;
    // the finish adds 100 and " - DONE\n".
    std::string text;
    char line[16];
    auto show = [&](std::int32_t percent) {
        if (percent == last_shown) return;
        // %3.3d pads to three digits, so 15 prints as 015; the longest line, "\r 100% ", is 7
        // characters and fits the 16-byte buffer.
        std::snprintf(line, sizeof line, "\r %3.3d%% ", int(percent));
        text += line;
        last_shown = percent;
    };
    // The percent of step i is taken before step i completes, with integer division. A phase that
    // stops after `done` steps therefore shows at most 100*(done-1)/total.
    for (std::int64_t i = 0; i < done; ++i) show(std::int32_t(100 * i / total));
    // Passing finished as false models a phase cut short: there is no final percent and no closing
    // " - DONE" line.
    if (finished) {
        show(std::int32_t(100 * done / total));
        text += " - DONE\n";
    }
    return text;
}

// Stores the word low byte first, so 0x01020304 lands as 04 03 02 01 at address to address+3; the
// vector must already reach that far.
void put_word(std::vector<std::uint8_t>& bytes, std::uint32_t address, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes[address + i] = std::uint8_t(word >> (8 * i));
}

// Compares the same range [address, address+size) in both vectors; b must be at least as long as
// that range reaches.
bool same_bytes(const std::vector<std::uint8_t>& a, std::uint32_t address, std::uint32_t size,
                const std::vector<std::uint8_t>& b) {
    return std::equal(a.begin() + address, a.begin() + address + size, b.begin() + address);
}

// Copies the range out so it can be compared with EXPECT_EQ and printed whole on a mismatch.
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& bytes, std::uint32_t address, std::uint32_t size) {
    return std::vector<std::uint8_t>(bytes.begin() + address, bytes.begin() + address + size);
}

// Stores the sector's digest into its slot of the image.
void seal_sector(std::vector<std::uint8_t>& image, int sector) {
    Md5Digest digest{};
    // The hash status is discarded: if the hash fails, the zeroed digest is what the slot
    // receives.
    static_cast<void>(md5_image_sector(image.data(), sector_base(sector), digest));
    // A sector's slot lies at digest_slot_address, which need not be inside that sector, so the
    // order in which sectors are sealed matters.
    store_digest_slot(image.data() + digest_slot_address(sector), digest);
}

// ---- reserved area ----------------------------------------------------------

TEST_F(FirmwareTest, CopyReservedAreaReadsTheBoardsWords) {
    // The 0x5A fill outside the reserved range shows that the copy writes no byte before or after
    // it.
    std::vector<std::uint8_t> image(kImageSize, 0x5A);
    const Output output = capture([&] { EXPECT_EQ(copy_reserved_area(session_, image.data()), 0); });
    EXPECT_EQ(slice(image, kReservedAddress, kReservedSize), flash_bytes(kReservedAddress, kReservedSize));
    EXPECT_EQ(image[kReservedAddress - 1], 0x5A);
    EXPECT_EQ(image[kReservedAddress + kReservedSize], 0x5A);
    // A full read of kReservedWords words yields the whole percent run and the DONE line.
    EXPECT_EQ(output.out, phase_text(kReservedWords, kReservedWords));
    EXPECT_EQ(output.err, "");
    // The lock is granted exactly once and is released again when the copy ends.
    EXPECT_EQ(board().flash_lock.grants, 1u);
    EXPECT_FALSE(board().flash_lock.held_by_host);
    EXPECT_EQ(flash_progress(session_).percent, 100);
}

TEST_F(FirmwareTest, CopyReservedAreaFailures) {
    std::vector<std::uint8_t> image(kImageSize);
    cvsim::FaultPlan plan;
    // Word 600 of the reserved area fails, so words 0 to 599 were read before it; that is why
    // phase_text is given 600.
    plan.fail_word_read(kReservedAddress + 4 * 600);
    arm(plan);
    Output output = capture([&] { EXPECT_EQ(copy_reserved_area(session_, image.data()), -1); });
    // The phase stops without its closing line.
    EXPECT_EQ(output.out, phase_text(kReservedWords, 600, 0, false));
    EXPECT_FALSE(board().flash_lock.held_by_host);

    // A fresh plan drops the read fault. Only the lock that is never released remains, which gives
    // 9 with nothing printed.
    plan = cvsim::FaultPlan();
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    arm(plan);
    output = capture([&] { EXPECT_EQ(copy_reserved_area(session_, image.data()), 9); });
    EXPECT_EQ(output.out, "");
}

// ---- writing an image ---------------------------------------------------------

class WriteImageTest : public FirmwareTest {
protected:
    // Unprotects and erases the whole chip so the image lands on erased flash. The unprotect
    // result is ignored, but a failed erase stops the test.
    void erase_board() {
        capture([this] {
            static_cast<void>(unprotect_flash(session_));
            ASSERT_EQ(erase_flash(session_), 0);
        });
        // Resetting the counters makes later command counts belong to the image write alone, not
        // to the erase.
        rig().reset_counters();
    }
};

TEST_F(WriteImageTest, WritesEveryWordButTheErasedOnes) {
    std::vector<std::uint8_t> image = write_image(work_dir(), "unused", new_image_config());
    // Forces at least one all-0xFF word into the image, so the skipping of erased words is always
    // exercised.
    put_word(image, 0x123450, 0xFFFFFFFF);
    // Counts the 4-byte aligned words whose four bytes are all 0xFF.
    const std::uint64_t erased_words = [&] {
        std::uint64_t n = 0;
        for (std::uint32_t a = 0; a < kImageSize; a += 4)
            n += image[a] == 0xFF && image[a + 1] == 0xFF && image[a + 2] == 0xFF && image[a + 3] == 0xFF;
        return n;
    }();
    erase_board();
    const Output output = capture([&] { EXPECT_EQ(write_image_to_flash(session_, image.data()), 0); });
    EXPECT_EQ(flash(), image);
    // One command 51 is expected for each word that is not all 0xFF; erased words are left as the
    // erase made them.
    EXPECT_EQ(rig().command_count(51), kFlashWordCount - erased_words);
    EXPECT_EQ(board().flash().stats.nor_conflicts, 0u);
    EXPECT_EQ(output.out, phase_text(kFlashWordCount, kFlashWordCount));
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST_F(WriteImageTest, AFailedWordEndsThePhaseWith14) {
    const std::vector<std::uint8_t> image = write_image(work_dir(), "unused", new_image_config());
    erase_board();
    constexpr std::uint32_t kFailAt = 0x200000;  // word 524,288: half way
    cvsim::FaultPlan plan;
    plan.fail_word_write(kFailAt);
    arm(plan);
    const Output output = capture([&] { EXPECT_EQ(write_image_to_flash(session_, image.data()), 14); });
    // Unlike a failed reserved-area read, a failed write still closes its phase with a percent and
    // " - DONE", counting only the words before kFailAt.
    EXPECT_EQ(output.out, phase_text(kFlashWordCount, kFailAt / 4));  // ends at 50 with " - DONE"
    // Everything below the failing word is written, and the failing word itself stays erased.
    EXPECT_TRUE(same_bytes(flash(), 0, kFailAt, image));
    EXPECT_EQ(flash_bytes(kFailAt, 4), std::vector<std::uint8_t>(4, 0xFF));
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

// ---- backup -----------------------------------------------------------------

TEST_F(FirmwareTest, BackupFileHoldsTheFlash) {
    const Output output = capture([&] { EXPECT_EQ(backup_flash_to_file(session_, "backup.bin"), 0); });
    EXPECT_EQ(fwtest::read_file(in_work_dir("backup.bin")), flash());
    // The backup counts its phase in sectors, not in words.
    EXPECT_EQ(output.out, phase_text(kSectorCount, kSectorCount));
    EXPECT_EQ(output.err, "");
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST_F(FirmwareTest, BackupNeverReplacesAFile) {
    // The existing file is larger than an image, so any overwrite or truncation would change what
    // is read back.
    const std::vector<std::uint8_t> old_file(kImageSize + 100, 0x11);
    fwtest::write_file(in_work_dir("backup.bin"), old_file);
    const Output output = capture([&] { EXPECT_EQ(backup_flash_to_file(session_, "backup.bin"), 16); });
    EXPECT_EQ(output.out, "");  // refused before the flash is read
    EXPECT_EQ(output.err, "Failed to use backup.bin for flash backup\nThe name backup.bin is taken already\n");
    // The refused backup leaves every byte of the existing file as it was.
    EXPECT_EQ(fwtest::read_file(in_work_dir("backup.bin")), old_file);
}

TEST_F(FirmwareTest, BackupStoppedBySectorTenLeavesNoFile) {
    cvsim::FaultPlan plan;
    // The failing read lies inside sector 10, so sectors 0 to 9 complete before it.
    plan.fail_word_read(sector_base(10) + 0x40);
    arm(plan);
    const Output output = capture([&] { EXPECT_EQ(backup_flash_to_file(session_, "backup.bin"), -1); });
    EXPECT_EQ(output.out, phase_text(kSectorCount, 10));  // ends with 015% - DONE
    // Checked on its own, so the percent shown does not rest only on phase_text's arithmetic.
    EXPECT_NE(output.out.find("\r 015%  - DONE\n"), std::string::npos);
    EXPECT_EQ(output.err, "");
    EXPECT_FALSE(fs::exists(in_work_dir("backup.bin")));  // no part of a flash may pass for a backup
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST_F(FirmwareTest, BackupFailures) {
    // A directory in the way is refused with the same 16 and the same message as an existing file.
    fs::create_directories(in_work_dir("taken"));
    Output output = capture([&] { EXPECT_EQ(backup_flash_to_file(session_, "taken"), 16); });
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "Failed to use taken for flash backup\nThe name taken is taken already\n");

    cvsim::FaultPlan plan;
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    arm(plan);
    // With the lock never granted the result is 9. Here phase_text(kSectorCount, 0) is just " -
    // DONE\n", because the 0 percent equals the starting last_shown and is skipped.
    output = capture([&] { EXPECT_EQ(backup_flash_to_file(session_, "backup.bin"), 9); });
    EXPECT_EQ(output.out, phase_text(kSectorCount, 0));
    EXPECT_EQ(output.err, "");
    EXPECT_FALSE(fs::exists(in_work_dir("backup.bin")));
}

// A backup that does not reach the disk whole, or reads back otherwise
// than the flash read, is no backup: it goes, with the reason.
class BackupNotOnDiskTest : public FirmwareTest, public testing::WithParamInterface<DurableStep> {
protected:
    // Clears the injected durable-file failure before the base teardown, so it cannot reach later
    // tests.
    void TearDown() override {
        fail_durable_step_for_tests(std::nullopt);
        FirmwareTest::TearDown();
    }
};

TEST_P(BackupNotOnDiskTest, FailsWith16AndLeavesNoFile) {
    // Makes one step of the durable write fail; each instantiated value runs a whole backup once.
    fail_durable_step_for_tests(GetParam());
    const Output output = capture([&] { EXPECT_EQ(backup_flash_to_file(session_, "backup.bin"), 16); });
    // Only a failure at create is reported as a failure to use the name; every later step is
    // reported as a failed write.
    const std::string first_line = GetParam() == DurableStep::create
                                       ? "Failed to use backup.bin for flash backup\n"
                                       : "Failed to write to file backup.bin for backup\n";
    // rfind at position 0 tests that err starts with first_line.
    EXPECT_EQ(output.err.rfind(first_line, 0), 0u) << output.err;
    EXPECT_GT(output.err.size(), first_line.size()) << "the reason follows";
    EXPECT_FALSE(fs::exists(in_work_dir("backup.bin")));
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

// Each durable step, from creating the file to reading it back, gets one run.
INSTANTIATE_TEST_SUITE_P(Steps, BackupNotOnDiskTest,
                         testing::Values(DurableStep::create, DurableStep::write, DurableStep::sync_file,
                                         DurableStep::sync_folder, DurableStep::read_back));

// ---- restore ------------------------------------------------------------------

class RestoreTest : public FirmwareTest {
protected:
    void SetUp() override {
        FirmwareTest::SetUp();
        // original_ is the flash as the fixture built it, before any change in this test.
        original_ = flash();
        // The backup: this board with firmware 3.3.7 and a reserved area of
        // its own, its digest table matching it.
        backup_ = original_;
        // Packs one version field per byte: 3 | 3<<8 | 7<<16 is 0x070303, stored as 03 03 07 00,
        // which the header prints as 3.3.7.
        put_word(backup_, kVersionAddress, 3 | 3 << 8 | 7 << 16);
        // The pattern 0xB0 + i%7 differs from the board's later 0x30 + i%11 at every byte, so the
        // result shows whose reserved area was kept.
        for (std::uint32_t i = 0; i < kReservedSize; ++i) backup_[kReservedAddress + i] = std::uint8_t(0xB0 + i % 7);
        // The file is written here, before the board's reserved area is changed below.
        save_backup();
        // The board's reserved area has changed since the backup.
        for (std::uint32_t i = 0; i < kReservedSize; ++i)
            board().poke_flash_byte(kReservedAddress + i, std::uint8_t(0x30 + i % 11));
        // board_reserved_ records what the board holds now; restored() expects it.
        board_reserved_ = flash_bytes(kReservedAddress, kReservedSize);
    }

    // Fills the backup's digest table, as a backup of a sound board has it
    // (sector 62 last: it holds the table), and writes the file.
    void save_backup() {
        for (int sector = 0; sector < kSectorCount; ++sector)
            if (sector != kUserSector) seal_sector(backup_, sector);
        // The table's sector is sealed after all others so its digest covers the slots just
        // written into it; sealed earlier, its own digest would be stale.
        seal_sector(backup_, kUserSector);
        fwtest::write_file(in_work_dir("backup.bin"), backup_);
    }

    // Runs the restore with its output captured; before_erase is passed on as given and is null by
    // default.
    std::int32_t restore(Output& output, const UserAreaRecord* before_erase = nullptr) {
        std::int32_t result = 0;
        output = capture([&] { result = restore_flash_from_file(session_, "backup.bin", before_erase); });
        return result;
    }

    // The backup on the flash, with the reserved area the board had and the
    // digest of sector 62 that goes with it.
    std::vector<std::uint8_t> restored() const {
        std::vector<std::uint8_t> expected = backup_;
        std::copy(board_reserved_.begin(), board_reserved_.end(), expected.begin() + kReservedAddress);
        // Resealing is needed because putting the board's reserved bytes in place of the backup's
        // changes the digest of that sector.
        seal_sector(expected, kUserSector);
        return expected;
    }

    void expect_flash_verifies() {
        // Starts at -1 so a verify that never runs cannot pass as 0.
        std::int32_t verified = -1;
        const Output output = capture([&] { verified = verify_flash(session_); });
        EXPECT_EQ(verified, 0) << output.err;
    }

    // The flash as the fixture built it; backup_ holds the bytes of backup.bin and board_reserved_
    // the board's reserved area after SetUp changed it.
    std::vector<std::uint8_t> original_;
    std::vector<std::uint8_t> backup_;
    std::vector<std::uint8_t> board_reserved_;
};

// The text a restore prints up to the reserved-area copy, once it has passed its checks and taken
// the board offline.
constexpr char kRestoreHeader[] =
    "Firmware version From Board: 3.4.120\n"
    "Firmware version From Backup-file: 3.3.7\n"
    "\tWARNING: This is a very sensitive operation.\n\tDo not interrupt until operation is complete.\n"
    "Taking Corvel NIC offline...\n"
    "Copying reserved area...\n";

TEST_F(RestoreTest, WritesTheBackupAndKeepsTheBoardsReservedArea) {
    Output output;
    EXPECT_EQ(restore(output), 0);
    EXPECT_EQ(flash(), restored());
    // The write phase is given last_shown 100 because the progress state carries over from the
    // reserved phase, which ended at 100. The write phase's first step at 0 is therefore printed
    // as 000.
    EXPECT_EQ(output.out, std::string(kRestoreHeader) + phase_text(kReservedWords, kReservedWords) +
                              "Erasing flash...\nRestoring flash...\n" +
                              phase_text(kFlashWordCount, kFlashWordCount, 100) +
                              "Reload driver for firmware to take effect\nCorvel NIC is online now...\n");
    EXPECT_EQ(output.err, "");
    // The restore leaves the backup file unchanged.
    EXPECT_EQ(fwtest::read_file(in_work_dir("backup.bin")), backup_);
    expect_board_safe();
    // Core 0 is halted once, and no flash write happens while the cores run.
    EXPECT_EQ(board().core(0).halts, 1u);
    EXPECT_EQ(board().flash_stats.writes_while_cores_running, 0u);
}

TEST_F(RestoreTest, ABoardOfAnotherSerialNumberIsRefusedBeforeGoingOffline) {
    std::memcpy(&backup_[kSerialAddress], "MX7A0002", 8);
    save_backup();
    const std::vector<std::uint8_t> before = flash();
    Output output;
    // Refused with 5 before anything reaches stdout and before any halt.
    EXPECT_EQ(restore(output), 5);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err,
              "The backup file is of the board with serial number MX7A0002; this board's is MX7A0001\n"
              "Wrong Backup Romimage!!\n");
    EXPECT_EQ(flash(), before);
    EXPECT_EQ(board().core(0).halts, 0u);
    expect_board_safe();
}

// The update's own restore: the file must hold the serial number and MAC
// slots the board had before the erase; the driver's addresses do not
// count (a set-mac since the driver loaded changed the slot).
TEST_F(RestoreTest, TheUpdatesRestoreTakesOnlyTheBoardDataItRead) {
    // before_erase starts as the board's own user area. Its serial is then replaced, so the file
    // no longer matches it.
    UserAreaRecord before_erase{};
    std::copy_n(original_.begin() + kUserAreaAddress, kUserAreaSize, before_erase.begin());
    std::memcpy(before_erase.data() + kUaSerialNumber, "MX7A0009", 8);
    Output output;
    EXPECT_EQ(restore(output, &before_erase), 5);
    EXPECT_EQ(output.err,
              "The backup file does not hold the serial number and MAC addresses the board had\n"
              "Wrong Backup Romimage!!\n");
    // Now before_erase matches the backup, while port 0 reports a MAC that differs from the
    // backup's. The restore still succeeds, because only before_erase is compared.
    std::copy_n(backup_.begin() + kUserAreaAddress, kUserAreaSize, before_erase.begin());
    rig().port(0)->mac = {0x00, 0x0C, 0xD7, 0x00, 0x77, 0x77};
    EXPECT_EQ(restore(output, &before_erase), 0) << output.err;
    EXPECT_EQ(flash(), restored());
}

// ---- a board whose serial number is erased ------------------------------------

constexpr char kErasedSerialWarning[] =
    "WARNING: The serial number on the board is erased; it cannot be checked against the backup file.\n";

// One case: name becomes the test name, and arrange changes the backup or the rig before the
// backup is saved. result is the expected return code and err the stderr text after the warning.
struct ErasedSerialCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>& backup, cvsim::Rig& rig)> arrange;
    std::int32_t result;
    std::string err;  // after the warning
};

class ErasedSerialRestoreTest : public RestoreTest, public testing::WithParamInterface<ErasedSerialCase> {};

// The serial number cannot tell the board's own backup from another's: the
// board type and the MAC address the driver reports decide.
TEST_P(ErasedSerialRestoreTest, TakesOnlyABackupThatFitsTheBoard) {
    // arrange runs before save_backup, so the digest table is sealed over the changed backup.
    GetParam().arrange(backup_, rig());
    save_backup();
    // Erases the serial on the board only; the saved backup still holds one.
    board().poke_flash(kSerialAddress, std::vector<std::uint8_t>(kSerialNumberSize, 0xFF).data(), kSerialNumberSize);
    const std::vector<std::uint8_t> before = flash();
    Output output;
    EXPECT_EQ(restore(output), GetParam().result);
    EXPECT_EQ(output.err, kErasedSerialWarning + GetParam().err);
    // A success must leave the backup, with the board's reserved area, in a flash that verifies. A
    // refusal must print nothing on stdout, leave the flash as it was and halt no core.
    if (GetParam().result == 0) {
        EXPECT_EQ(flash(), restored());
        expect_flash_verifies();
    } else {
        EXPECT_EQ(output.out, "");
        EXPECT_EQ(flash(), before);
        EXPECT_EQ(board().core(0).halts, 0u);
    }
    expect_board_safe();
}

INSTANTIATE_TEST_SUITE_P(
    Backups, ErasedSerialRestoreTest,
    testing::Values(
        ErasedSerialCase{"OfTheBoardItself", [](std::vector<std::uint8_t>&, cvsim::Rig&) {}, 0, ""},
        ErasedSerialCase{"OfAnotherBoardType",
                         [](std::vector<std::uint8_t>& backup, cvsim::Rig&) { put_word(backup, kBoardTypeAddress, 12); },
                         5, "The backup file is of board type 12, the board is of type 11\nWrong Backup Romimage!!\n"},
        ErasedSerialCase{"OfAnotherBoardOfTheSameType",
                         [](std::vector<std::uint8_t>& backup, cvsim::Rig&) {
                             // The refusal message prints the slot bytes last first, so 66 55 44
                             // 33 22 10 appears as 10:22:33:44:55:66.
                             const std::uint8_t slot[6] = {0x66, 0x55, 0x44, 0x33, 0x22, 0x10};
                             std::memcpy(&backup[kMacSlotAddress], slot, sizeof slot);
                         },
                         5,
                         "The backup file gives port 0 the MAC address 10:22:33:44:55:66; the driver reports "
                         "00:0C:D7:00:10:01\nWrong Backup Romimage!!\n"},
        // A driver that loaded from an erased sector 62 reports no address: the board type decides alone.
        ErasedSerialCase{"WhileTheDriverReportsNoAddress",
                         [](std::vector<std::uint8_t>& backup, cvsim::Rig& rig) {
                             // Flipping bit 0x40 of the slot's first byte makes the backup's
                             // address differ from the board's. With the driver reporting all
                             // 0xFF, no address comparison refuses it.
                             backup[kMacSlotAddress] ^= 0x40;
                             rig.port(0)->mac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
                         },
                         0, ""},
        // An update cut early leaves the board record erased as well: the MAC address decides.
        ErasedSerialCase{"OfAnotherBoardWhileTheBoardRecordIsErased",
                         [](std::vector<std::uint8_t>& backup, cvsim::Rig& rig) {
                             // Same flip as above; it shows as the message's last byte, 0x01 ^
                             // 0x40 = 0x41.
                             backup[kMacSlotAddress] ^= 0x40;
                             const std::vector<std::uint8_t> erased(kBoardInfoSize, 0xFF);
                             // Erases the board record on the board behind device 0, so the board
                             // type cannot decide.
                             rig.board_of_device(0)->poke_flash(kBoardInfoAddress, erased.data(), erased.size());
                         },
                         5,
                         "The backup file gives port 0 the MAC address 00:0C:D7:00:10:41; the driver reports "
                         "00:0C:D7:00:10:01\nWrong Backup Romimage!!\n"}),
    [](const testing::TestParamInfo<ErasedSerialCase>& info) { return std::string(info.param.name); });

// ---- the board's reserved area ---------------------------------------------------

// Erased words are part of what the board holds: kept, not filled in.
TEST_F(RestoreTest, APartlyErasedReservedAreaOfTheBoardIsKeptAsItIs) {
    constexpr std::uint32_t kKept = 1000;  // bytes of data before the erased words
    // Erases only the tail of the board's reserved area, leaving its first kKept bytes as data.
    board().poke_flash(kReservedAddress + kKept, std::vector<std::uint8_t>(kReservedSize - kKept, 0xFF).data(),
                       kReservedSize - kKept);
    board_reserved_ = flash_bytes(kReservedAddress, kReservedSize);
    Output output;
    // No warning is printed, and the board's area is written back with its erased tail.
    EXPECT_EQ(restore(output), 0);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(flash(), restored());
}

constexpr char kReservedFromBackup[] =
    "WARNING: Erased words of the board's reserved area are taken from the backup file.\n";

TEST_F(RestoreTest, AWhollyErasedReservedAreaComesFromTheBackup) {
    // Every word of the board's reserved area is erased.
    board().poke_flash(kReservedAddress, std::vector<std::uint8_t>(kReservedSize, 0xFF).data(), kReservedSize);
    Output output;
    EXPECT_EQ(restore(output), 0);
    EXPECT_EQ(output.err, kReservedFromBackup);
    // The whole flash equals the backup, including its own reserved area and the seal made over
    // it.
    EXPECT_EQ(flash(), backup_);
}

// A write of the backup's own area that lost power part way: what is there
// is the backup's, the rest is erased; the backup completes it.
TEST_F(RestoreTest, AReservedAreaCutShortWhileTheBackupsWasWrittenIsCompleted) {
    constexpr std::uint32_t kWritten = 1000;
    // The first kWritten bytes are the backup's own and the rest are erased, as a cut write leaves
    // them.
    std::vector<std::uint8_t> cut(kReservedSize, 0xFF);
    std::copy_n(backup_.begin() + kReservedAddress, kWritten, cut.begin());
    board().poke_flash(kReservedAddress, cut.data(), kReservedSize);
    Output output;
    EXPECT_EQ(restore(output), 0);
    EXPECT_EQ(output.err, kReservedFromBackup);
    EXPECT_EQ(flash(), backup_);
}

TEST_F(RestoreTest, FailuresBeforeTheFlashIsTouched) {
    struct Case {
        const char* label;
        std::function<void()> arrange;
        const char* name;
        std::int32_t result;
        std::string out;
        std::string err;
    };
    // A copy of the backup cut to 4194000 bytes; the restore reports it cannot read it into
    // memory.
    std::vector<std::uint8_t> short_file = backup_;
    short_file.resize(4194000);
    fwtest::write_file(in_work_dir("short.bin"), short_file);
    // Each case gives the expected return code, stdout and stderr; in all of them the flash stays
    // as it was and no core is halted.
    const Case cases[] = {
        {"null name", [] {}, nullptr, 0, "", "backup romimage name can't be null\n"},
        {"missing file", [] {}, "absent.bin", 16, "", "Can't open file absent.bin for reading.\n"},
        {"short file", [] {}, "short.bin", 16, "", "Can't read romimage into memory.\n"},
        {"user area unreadable",
         [&] {
             cvsim::FaultPlan plan;
             // A failing read of the serial stops the restore with 12, before the version lines
             // are printed.
             plan.fail_word_read(kSerialAddress);
             arm(plan);
         },
         "backup.bin", 12, "", ""},
        {"lock unavailable",
         [&] {
             bool user_area_read = false;
             // The flag is captured by value into a mutable lambda, so the hook updates its own
             // copy and the local stays false.
             set_hook([user_area_read](fwtest::HookedRequest& request) mutable {
                 // The flag is set on command 50 at the last user-area word, so what follows
                 // applies only once the user area has been read.
                 if (request.command == 50 && request.address == kUserAreaAddress + 4 * (kUserAreaWords - 1))
                     user_area_read = true;
                 // From then on, command 1 at 0x0611C010 is marked answered. The restore then
                 // returns 9 after the warning lines, the same code a never-released lock gives in
                 // the backup tests.
                 if (user_area_read && request.command == 1 && request.address == 0x0611C010) request.answered = true;
             });
         },
         "backup.bin", 9,
         "Firmware version From Board: 3.4.120\nFirmware version From Backup-file: 3.3.7\n"
         "\tWARNING: This is a very sensitive operation.\n\tDo not interrupt until operation is complete.\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh default rig for each case keeps faults armed by an earlier case from carrying
        // over.
        use_rig(cvsim::make_default_rig());
        const std::vector<std::uint8_t> before = flash();
        c.arrange();
        // -2 matches no expected code, so a capture that never assigns the result fails.
        std::int32_t result = -2;
        const Output output = capture([&] { result = restore_flash_from_file(session_, c.name); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(output.out, c.out);
        EXPECT_EQ(output.err, c.err);
        EXPECT_EQ(flash(), before);
        EXPECT_EQ(board().core(0).halts, 0u);
        expect_board_safe();
        // Drops the hook so the next case and the teardown run without it.
        set_hook(nullptr);
    }
}

TEST_F(RestoreTest, ReservedAreaUnreadableEndsOnlineWith12) {
    cvsim::FaultPlan plan;
    // Word 2 of the reserved area fails while its percent is still 0, so that phase prints nothing
    // before the board goes online again with 12.
    plan.fail_word_read(kReservedAddress + 8);
    arm(plan);
    const std::vector<std::uint8_t> before = flash();
    Output output;
    EXPECT_EQ(restore(output), 12);
    EXPECT_EQ(output.out, std::string(kRestoreHeader) + "Corvel NIC is online now...\n");
    EXPECT_EQ(flash(), before);
    expect_board_safe();
}

TEST_F(RestoreTest, EraseTimeOutEndsWithMinusOne) {
    cvsim::FaultPlan plan;
    // One bulk erase never completes, so the wait fails and the restore returns -1 after bringing
    // the board back online.
    plan.board_faults.bulk_erase_hangs = 1;
    arm(plan);
    Output output;
    EXPECT_EQ(restore(output), -1);
    EXPECT_EQ(output.err, "Failed to erase flash!!\n");
    EXPECT_EQ(output.out, std::string(kRestoreHeader) + phase_text(kReservedWords, kReservedWords) +
                              "Erasing flash...\nError waiting for rom done\nRom Bulk Erase wait failed!!!\n"
                              "Corvel NIC is online now...\n");
    expect_board_safe();
}

// A chip that stays protected ignores the bulk erase without a word; the
// image written over the old content would then corrupt it.
TEST_F(RestoreTest, ProtectionThatCannotBeRemovedLeavesTheFlashAsItIs) {
    cvsim::FaultPlan plan;
    plan.driver_status(2, 5, 0x0931000C, 0x0931000C).times = 1;  // the status write of the unprotect is lost
    arm(plan);
    const std::vector<std::uint8_t> before = flash();
    Output output;
    EXPECT_EQ(restore(output), -1);
    EXPECT_EQ(output.err, "Cannot remove the flash's write protection\nFailed to erase flash!!\n");
    EXPECT_EQ(output.out, std::string(kRestoreHeader) + phase_text(kReservedWords, kReservedWords) +
                              "Erasing flash...\nCorvel NIC is online now...\n");
    // The failed unprotect stops the restore before the erase: no byte changes and no "Restoring"
    // line follows.
    EXPECT_EQ(flash(), before);
    expect_board_safe();
}

TEST_F(RestoreTest, WriteFailureEndsWith14) {
    cvsim::FaultPlan plan;
    // The word at 0x100000 fails during the write. without_percent folds each percent run into
    // "[progress]", so the expected text does not depend on where the write stopped.
    plan.fail_word_write(0x100000);
    arm(plan);
    Output output;
    EXPECT_EQ(restore(output), 14);
    EXPECT_EQ(output.err, "Failed to recover flash!!\n");
    EXPECT_EQ(fwtest::without_percent(output.out),
              std::string(kRestoreHeader) + "[progress]\nErasing flash...\nRestoring flash...\n[progress]\n"
                                            "Corvel NIC is online now...\n");
    expect_board_safe();
}

// The driver reports the word written, the chip never took it (busy or
// protected): only reading the flash back shows it.
TEST_F(RestoreTest, WriteTheChipIgnoredEndsWith14) {
    cvsim::FaultPlan plan;
    // Writes covering 0x200010 to 0x200013 are reported done but leave the chip erased there. The
    // error names 0x200010 as the first difference.
    plan.driver_status(51, 0, 0x200010, 0x200013);
    arm(plan);
    Output output;
    EXPECT_EQ(restore(output), 14);
    EXPECT_EQ(output.err,
              "Flash does not hold the backup after the restore (first difference at 0x200010)\n"
              "Failed to recover flash!!\n");
    EXPECT_EQ(board().peek_flash_word(0x200010), 0xFFFFFFFFu);
    expect_board_safe();
}

TEST_F(RestoreTest, BoardTypeUnreadableAfterTheWriteGives31) {
    bool written = false;
    // Records that at least one command 51 passed before the failure.
    set_hook([&written](fwtest::HookedRequest& request) {
        if (request.command == 51) written = true;
    });
    cvsim::FaultPlan plan;
    // skip=1 lets the first read of the board type pass; the next read, after the write, fails and
    // gives 31.
    plan.fail_word_read(kBoardTypeAddress).skip = 1;  // the read-back of the written flash passes
    arm(plan);
    // The user-area read comes first and does not touch 0x4008.
    Output output;
    EXPECT_EQ(restore(output), 31);
    EXPECT_TRUE(written);
    EXPECT_EQ(output.err, "Cannot get boardtype from flash\n");
    // The flash already holds the restored image when the board-type read fails.
    EXPECT_EQ(flash(), restored());
    expect_board_safe();
}

TEST_F(FirmwareTest, RestoredBackupOfTheBoardVerifies) {
    // A backup taken from the board itself, put back after the flash was
    // damaged, passes the digest check again.
    capture([&] { ASSERT_EQ(backup_flash_to_file(session_, "self.bin"), 0); });
    // Flipping one bit after the backup leaves the flash out of step with its digest table until
    // the restore rewrites it.
    board().flip_flash_bit(0x123456, 3);
    Output output = capture([&] { EXPECT_EQ(restore_flash_from_file(session_, "self.bin"), 0); });
    std::int32_t verified = -1;
    // verify_flash returning 0 shows the restored sectors match their digests again.
    output = capture([&] { verified = verify_flash(session_); });
    EXPECT_EQ(verified, 0) << output.err;
}

}  // namespace
}  // namespace cv
