// Flash lock, ROM controller waits, erase, read, write protection and the
// processor cores, against the simulated adapter.
#include <gtest/gtest.h>

#include <algorithm>

#include "flash_erase.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "flash_protection.h"
#include "flash_read.h"
#include "flash_test_support.h"
#include "processor_cores.h"
#include "processor_cores_restart.h"
#include "rom_controller.h"
#include "session.h"

namespace cv {
namespace {

using flashtest::capture;
using flashtest::FlashTest;
using flashtest::Output;

// Line printed on stdout for each transport failure in the tests below.
constexpr char kIoFailed[] = "IO CONTROL FAILED = 0x1f \n";

// True when every byte holds 0xFF, the erased value. An empty vector counts as erased.
bool all_erased(const std::vector<std::uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// ---- flash lock -------------------------------------------------------------

struct LockCase {
    const char* name;
    std::uint32_t held_for;     // acquire reads refused by another agent
    std::uint32_t grant_value;  // what a granting read returns
    // Value lock_flash must return.
    std::int32_t result;
    // Acquire reads the board must have counted.
    std::uint64_t acquire_reads;
};

class LockFlashTest : public FlashTest, public testing::WithParamInterface<LockCase> {};

TEST_P(LockFlashTest, ReadsTheAcquireRegisterUntilGrantedAndTagsTheOwner) {
    const LockCase& c = GetParam();
    // grant_value is what the board returns on a granting read. The plan makes the first held_for
    // acquire reads refuse.
    board().flash_lock.grant_value = c.grant_value;
    cvsim::FaultPlan plan;
    plan.board_faults.flash_lock_held_for = c.held_for;
    arm(plan);

    std::int32_t result = 0;
    const Output output = capture([&] { result = lock_flash(session_); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(board().flash_lock.acquire_reads, c.acquire_reads);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
    // On success the owner tag is written and the host holds the lock. On failure no owner write
    // happens at all.
    if (c.result == 0) {
        EXPECT_EQ(board().flash_lock.owner_tag, kFlashLockOwnerTag);
        EXPECT_TRUE(board().flash_lock.held_by_host);
    } else {
        EXPECT_EQ(board().flash_lock.owner_writes, 0u);
    }
}

// Worked counts: a lock held for n reads needs n + 1 reads. 200000 refusals still end in a grant
// on read 200001, while a lock never freed gives -1 after the same 200001 reads. A grant value of
// 2 is accepted like 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, LockFlashTest,
    testing::Values(LockCase{"FreeLock", 0, 1, 0, 1}, LockCase{"HeldForFiveReads", 5, 1, 0, 6},
                    LockCase{"GrantValueTwo", 0, 2, 0, 1},
                    LockCase{"FreedOnTheLastAttempt", 200000, 1, 0, 200001},
                    LockCase{"NeverGranted", cvsim::kForever, 1, -1, 200001}),
    [](const testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

// An acquire read that failed says nothing about the lock, whatever its
// value: a driver status reply carries 0xFFFFFFFF, which must not pass for
// a grant.
TEST_F(FlashTest, FailedAcquireReadsCountAsRefusals) {
    for (const bool transport : {true, false}) {
        SCOPED_TRACE(transport ? "transport failures" : "driver statuses");
        cvsim::FaultPlan plan;
        // The acquire register fails three times, either lost in transport or answered with driver
        // status 7, and the fourth read grants.
        cvsim::RequestRule& rule =
            transport ? plan.fail_transport(1, kFlashLockAcquireRegister, kFlashLockAcquireRegister)
                      : plan.driver_status(1, 7, kFlashLockAcquireRegister, kFlashLockAcquireRegister);
        rule.times = 3;
        arm(plan);
        const std::uint64_t reads_before = board().flash_lock.acquire_reads;
        std::int32_t result = -1;
        const Output output = capture([&] { result = lock_flash(session_); });
        rig().disarm();
        EXPECT_EQ(result, 0);
        // Only transport failures print kIoFailed, once each; driver statuses print nothing.
        EXPECT_EQ(output.out, transport ? std::string(kIoFailed) + kIoFailed + kIoFailed : "");
        EXPECT_TRUE(board().flash_lock.held_by_host);
        // Failed reads never reach the board's counter. One counted read means each failed one was
        // treated as a refusal, not a grant.
        EXPECT_EQ(board().flash_lock.acquire_reads - reads_before, 1u) << "granted by the fourth read only";
        EXPECT_EQ(board().flash_lock.owner_tag, kFlashLockOwnerTag);
        // Frees the lock on the board so the next pass starts unlocked.
        board().flash_lock.release();
    }
}

TEST_F(FlashTest, UnlockReadsTheReleaseRegisterOnce) {
    // A successful unlock reads the release register exactly once.
    ASSERT_EQ(lock_flash(session_), 0);
    EXPECT_EQ(unlock_flash(session_), 0);
    EXPECT_FALSE(board().flash_lock.held_by_host);
    EXPECT_EQ(board().flash_lock.release_reads, 1u);
}

// A release lost in transport would keep the lock from the driver and the
// firmware: it is read again. One the driver answered, even with a status,
// reached the adapter and is not repeated.
TEST_F(FlashTest, UnlockReadsAgainWhenTheReleaseReadIsLost) {
    struct Case {
        const char* name;
        bool transport;
        unsigned times;
        bool held_after;
        std::uint64_t release_reads;
    };
    // Worked cases: one transport loss is retried, and one counted read frees the lock. A driver
    // status is not retried, so the lock stays held with no counted read. Three transport losses
    // use up every try, and the lock stays held. unlock_flash returns 0 in each case.
    for (const Case& c : {Case{"fails once in transport", true, 1, false, 1},
                          Case{"gets a driver status", false, 2, true, 0},
                          Case{"keeps failing", true, 3, true, 0}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(lock_flash(session_), 0);
        const std::uint64_t before = board().flash_lock.release_reads;
        cvsim::FaultPlan plan;
        cvsim::RequestRule& rule =
            c.transport ? plan.fail_transport(1, kFlashLockReleaseRegister, kFlashLockReleaseRegister)
                        : plan.driver_status(1, 7, kFlashLockReleaseRegister, kFlashLockReleaseRegister);
        rule.times = c.times;
        arm(plan);
        capture([&] { EXPECT_EQ(unlock_flash(session_), 0); });
        rig().disarm();
        EXPECT_EQ(board().flash_lock.held_by_host, c.held_after);
        EXPECT_EQ(board().flash_lock.release_reads - before, c.release_reads);
        // Frees the lock on the board so each case starts unlocked.
        board().flash_lock.release();
    }
}

// ---- reads ------------------------------------------------------------------

TEST_F(FlashTest, ReadFlashReturnsTheWordsUnderTheLock) {
    std::uint32_t words[5] = {};
    // Five words of the board-information record, each checked against the board.
    ASSERT_EQ(read_flash(session_, kBoardInfoAddress, 5, words), 0);
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(words[i], board().peek_flash_word(kBoardInfoAddress + 4 * i));
    EXPECT_EQ(board().flash_stats.word_reads, 5u);
    EXPECT_EQ(board().flash_stats.reads_without_lock, 0u);
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST_F(FlashTest, ReadFlashForcesOneReleaseThenGivesUpWithNine) {
    cvsim::FaultPlan plan;
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    arm(plan);
    std::uint32_t word = 0x12345678;
    std::int32_t result = 0;
    // With the lock never granted, read_flash tries, forces one release, tries again, and returns
    // 9 without reading or touching the output word.
    const Output output = capture([&] { result = read_flash(session_, 0, 1, &word); });
    EXPECT_EQ(result, 9);
    // Two full rounds of kFlashLockAttempts acquire reads, one before the forced release and one
    // after it.
    EXPECT_EQ(board().flash_lock.acquire_reads, 2u * kFlashLockAttempts);
    EXPECT_EQ(board().flash_lock.release_reads, 1u);
    EXPECT_EQ(board().flash_stats.word_reads, 0u);
    EXPECT_EQ(word, 0x12345678u);
    EXPECT_EQ(output.out + output.err, "");
}

TEST_F(FlashTest, ReadFlashRetriesOnceAfterAReleaseAndSucceeds) {
    cvsim::FaultPlan plan;
    // Held for kFlashLockAttempts + 3 reads: the first round fails, the release is forced, and the
    // second round is granted after three more refusals.
    plan.board_faults.flash_lock_held_for = kFlashLockAttempts + 3;
    arm(plan);
    std::uint32_t word = 0;
    EXPECT_EQ(read_flash(session_, kBoardTypeAddress, 1, &word), 0);
    EXPECT_EQ(word, board().peek_flash_word(kBoardTypeAddress));
}

TEST_F(FlashTest, ReadFlashStopsAtAFailedWordAndReleasesTheLock) {
    cvsim::FaultPlan plan;
    // The third word, at 0x100008, fails. The words before it are filled, the word after it is
    // neither read nor touched, and -1 comes back with the lock released.
    plan.fail_word_read(0x100008);
    arm(plan);
    std::uint32_t words[4] = {0, 0, 0xAAAAAAAA, 0xBBBBBBBB};
    EXPECT_EQ(read_flash(session_, 0x100000, 4, words), -1);
    EXPECT_EQ(words[0], board().peek_flash_word(0x100000));
    EXPECT_EQ(words[3], 0xBBBBBBBBu);
    EXPECT_EQ(board().flash_stats.word_reads, 2u);  // the failed read has no effect
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

// The word that comes with a driver status is not the flash's: taking it
// as data would write it back into sector 62 or hash it into a digest.
TEST_F(FlashTest, ReadFlashFailsOnAnyDriverStatus) {
    cvsim::FaultPlan plan;
    // A driver status on the second word counts as a failure, even though a value comes back with
    // it.
    plan.driver_status_at(50, 5, 0x100004);
    arm(plan);
    std::uint32_t words[2] = {};
    EXPECT_EQ(read_flash(session_, 0x100000, 2, words), -1);
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST_F(FlashTest, RomFastReadPassesTheReadStatusThrough) {
    std::uint32_t word = 0;
    // rom_fast_read reads one word under the lock and returns the status of that read.
    EXPECT_EQ(rom_fast_read(session_, kOptionalSectorAddress, word), 0);
    EXPECT_EQ(word, board().peek_flash_word(kOptionalSectorAddress));
    EXPECT_FALSE(board().flash_lock.held_by_host);

    cvsim::FaultPlan plan;
    plan.fail_word_read(kOptionalSectorAddress);
    arm(plan);
    EXPECT_EQ(rom_fast_read(session_, kOptionalSectorAddress, word), -1);
    EXPECT_FALSE(board().flash_lock.held_by_host);

    plan = {};
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    arm(plan);
    // Without the lock it returns -1 and reads nothing; the one counted read is the first call's.
    EXPECT_EQ(rom_fast_read(session_, kOptionalSectorAddress, word), -1);
    EXPECT_EQ(board().flash_stats.word_reads, 1u);  // the failed read had no effect; none without the lock
}

// ---- ROM controller ---------------------------------------------------------

TEST_F(FlashTest, ReadFlashStatusReturnsTheChipStatusByte) {
    std::uint32_t status = 0xFFFF;
    // read_flash_status stores the chip status byte in its output argument.
    EXPECT_EQ(read_flash_status(session_, status), 0);
    EXPECT_EQ(status, 0x08u);  // default rig: sectors 62 and 63 protected
    EXPECT_FALSE(board().flash_lock.held_by_host);

    cvsim::FaultPlan plan;
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    arm(plan);
    EXPECT_EQ(read_flash_status(session_, status), -1);
    // The single instruction counted is the earlier successful status read; the failed call issued
    // none.
    EXPECT_EQ(board().rom.instructions, 1u);  // nothing issued without the lock
}

TEST_F(FlashTest, WaitFlashReadyGivesUpOnAStuckBusyBit) {
    cvsim::FaultPlan plan;
    // With the busy bit stuck, wait_flash_ready returns -1 after exactly kFlashReadyPasses status
    // reads.
    plan.board_faults.stuck_busy = true;
    arm(plan);
    EXPECT_EQ(wait_flash_ready(session_), -1);
    EXPECT_EQ(board().flash().stats.status_reads, kFlashReadyPasses);
}

TEST_F(FlashTest, WaitFlashReadyStopsAtTheFirstStatusReadThatNeverCompletes) {
    // A dead controller must not be polled for 20 million passes of
    // 20 million reads each: one failed wait ends the loop.
    kill_controller_for([](std::uint32_t instruction) { return instruction == kFlashReadStatus; });
    const std::uint64_t before = board().rom.instructions;
    EXPECT_EQ(wait_flash_ready(session_), -1);
    EXPECT_EQ(board().rom.instructions - before, 1u);
}

TEST_F(FlashTest, WaitFlashReadyPollsUntilAnEraseCompletes) {
    // The erase keeps the chip busy for a set number of status polls. erase_sector must wait
    // through all of them, leaving none left and the chip idle.
    board().flash().set_erase_busy_polls(40, 5);
    ASSERT_EQ(unprotect_flash(session_), 0);
    ASSERT_EQ(erase_sector(session_, 0x100000), 0);
    EXPECT_EQ(board().flash().busy_polls_left(), 0u);
    EXPECT_FALSE(board().flash().busy());
}

// ---- erase ------------------------------------------------------------------

TEST_F(FlashTest, EraseSectorErasesTheWholeSectorHoldingTheAddress) {
    ASSERT_EQ(unprotect_flash(session_), 0);  // runs without the lock by design
    // Counts instructions issued without the lock, so the erase can be shown to add none.
    const std::uint64_t unlocked_instructions = board().rom.without_lock;
    const auto before_below = flash_bytes(kUserSectorAddress - 16, 16);
    const auto before_above = flash_bytes(kBootCopyAddress, 16);
    std::int32_t result = -1;
    // Erasing at kUserAreaAddress, inside sector 62, clears the whole sector from
    // kUserSectorAddress, while the 16 bytes on each side stay as they were.
    const Output output = capture([&] { result = erase_sector(session_, kUserAreaAddress); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.out + output.err, "");
    EXPECT_TRUE(all_erased(flash_bytes(kUserSectorAddress, kSectorSize)));
    EXPECT_EQ(flash_bytes(kUserSectorAddress - 16, 16), before_below);
    EXPECT_EQ(flash_bytes(kBootCopyAddress, 16), before_above);
    EXPECT_FALSE(board().flash_lock.held_by_host);
    EXPECT_EQ(board().rom.without_lock, unlocked_instructions);
}

TEST_F(FlashTest, EraseOfAProtectedSectorIsIgnoredByTheChip) {
    const auto before = flash_bytes(kUserSectorAddress, kSectorSize);
    // Sector 62 is still protected here. erase_sector returns 0, while the chip ignores the erase
    // and counts it as ignored.
    EXPECT_EQ(erase_sector(session_, kUserAreaAddress), 0);
    EXPECT_EQ(flash_bytes(kUserSectorAddress, kSectorSize), before);
    EXPECT_GE(board().flash().stats.ignored_protected, 1u);
}

TEST_F(FlashTest, EraseSectorThatNeverCompletesReportsAndReleases) {
    ASSERT_EQ(unprotect_flash(session_), 0);
    cvsim::FaultPlan plan;
    plan.board_faults.sector_erase_hangs = 1;
    arm(plan);
    const auto before = flash_bytes(0x200000, kSectorSize);
    const std::uint64_t polls = board().rom.status_reads;
    std::int32_t result = 0;
    const Output output = capture([&] { result = erase_sector(session_, 0x200000); });
    EXPECT_EQ(result, -1);
    // One poll for the write enable, then wait_rom_done's full count.
    EXPECT_EQ(board().rom.status_reads - polls, 1 + kRomDonePolls);
    EXPECT_EQ(output.out, "\nRom Erase Sector wait failed!!!\n");
    EXPECT_EQ(output.err, "");
    // The address byte count on the controller is zero after the failed wait.
    EXPECT_EQ(board().rom.address_bytes, 0u);  // reset after the failed wait
    EXPECT_EQ(flash_bytes(0x200000, kSectorSize), before);
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST_F(FlashTest, EraseFlashErasesEverythingOnceUnprotected) {
    // Still protected, so erase_flash returns 0 while the chip erases nothing.
    EXPECT_EQ(erase_flash(session_), 0);  // ignored while protection bits are set
    EXPECT_FALSE(all_erased(flash_bytes(0, 0x100)));
    ASSERT_EQ(unprotect_flash(session_), 0);
    const Output output = capture([&] { EXPECT_EQ(erase_flash(session_), 0); });
    EXPECT_EQ(output.out + output.err, "");
    EXPECT_TRUE(all_erased(flash_bytes(0, kFlashSize)));
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST_F(FlashTest, BulkEraseThatNeverCompletesPrintsBothMessages) {
    ASSERT_EQ(unprotect_flash(session_), 0);
    cvsim::FaultPlan plan;
    plan.board_faults.bulk_erase_hangs = 1;
    arm(plan);
    std::int32_t result = 0;
    const Output output = capture([&] { result = erase_flash(session_); });
    EXPECT_EQ(result, -1);
    // The hung bulk erase prints the wait message, then the erase message, and returns -1 with the
    // lock released.
    EXPECT_EQ(output.out, "Error waiting for rom done\nRom Bulk Erase wait failed!!!\n");
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST_F(FlashTest, EraseWithoutTheLockDoesNothing) {
    ASSERT_EQ(unprotect_flash(session_), 0);
    cvsim::FaultPlan plan;
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    arm(plan);
    const std::uint64_t instructions = board().rom.instructions;
    // Without the lock neither erase issues any instruction, and both return -1.
    EXPECT_EQ(erase_sector(session_, 0x100000), -1);
    EXPECT_EQ(erase_flash(session_), -1);
    EXPECT_EQ(board().rom.instructions, instructions);
}

// ---- write protection -------------------------------------------------------

TEST_F(FlashTest, UnprotectClearsTheStatusAndLeavesWriteEnableSet) {
    std::int32_t result = -1;
    const Output output = capture([&] { result = unprotect_flash(session_); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.out + output.err, "");
    // Block protect bits are cleared, the write enable latch stays set, and sector 62 is no longer
    // protected.
    EXPECT_EQ(board().flash().block_protect_bits(), 0u);
    EXPECT_TRUE(board().flash().write_enabled());
    EXPECT_FALSE(board().flash().sector_protected(kUserSector));
}

TEST_F(FlashTest, ReprotectWritesStatusOrEightThenWriteDisable) {
    // Status 0x02 holds only the write enable latch. Reprotect writes 0x02 | 0x08 = 0x0A and then
    // write disable, leaving sectors 62 and 63 protected and sector 61 unprotected.
    board().flash().set_status(0x02);  // write enable latch only
    std::vector<std::uint32_t> written;
    set_write_hook([&written](std::uint32_t address, std::uint32_t value) {
        if (address == kRomWriteDataRegister) written.push_back(value);
    });
    EXPECT_EQ(reprotect_flash(session_), 0);
    EXPECT_EQ(written, std::vector<std::uint32_t>{0x0A});
    EXPECT_TRUE(board().flash().sector_protected(kUserSector));
    EXPECT_TRUE(board().flash().sector_protected(kBootCopySector));
    EXPECT_FALSE(board().flash().sector_protected(kOptionalSector));
    EXPECT_FALSE(board().flash().write_enabled());
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST_F(FlashTest, ReprotectFailures) {
    cvsim::FaultPlan plan;
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    arm(plan);
    // With the lock never granted, the status cannot be read and reprotect_flash returns -1.
    EXPECT_EQ(reprotect_flash(session_), -1);  // status unreadable
    rig().disarm();

    // The write disable never completes.
    kill_controller_for([](std::uint32_t instruction) { return instruction == kFlashWriteDisable; });
    // A write disable that never completes gives 9, but the status write before it has already
    // protected sector 62.
    EXPECT_EQ(reprotect_flash(session_), 9);
    EXPECT_TRUE(board().flash().sector_protected(kUserSector));
}

// A release answered with a driver status is not repeated and may leave
// the lock with us; protecting the flash again must not fail on it.
TEST_F(FlashTest, ReprotectClearsALockLeftBehindByAnUnansweredRelease) {
    ASSERT_EQ(unprotect_flash(session_), 0);
    ASSERT_EQ(lock_flash(session_), 0);
    cvsim::FaultPlan plan;
    // A single release answered with driver status 7 is not repeated, so the host keeps the lock.
    plan.driver_status(1, 7, kFlashLockReleaseRegister, kFlashLockReleaseRegister).times = 1;
    arm(plan);
    capture([&] { EXPECT_EQ(unlock_flash(session_), 0); });
    rig().disarm();
    ASSERT_TRUE(board().flash_lock.held_by_host);

    // reprotect_flash still succeeds and frees the lock.
    EXPECT_EQ(reprotect_flash(session_), 0);
    EXPECT_TRUE(board().flash().sector_protected(kUserSector));
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST_F(FlashTest, ReprotectWritesTheStatusAgainWhenTheWriteIsLost) {
    ASSERT_EQ(unprotect_flash(session_), 0);
    cvsim::FaultPlan plan;
    // Two lost status writes are retried and the third takes effect. Three lost writes give 9 and
    // leave the flash unprotected.
    plan.fail_transport(2, kRomWriteDataRegister, kRomWriteDataRegister).times = 2;
    arm(plan);
    capture([&] { EXPECT_EQ(reprotect_flash(session_), 0); });
    EXPECT_TRUE(board().flash().sector_protected(kUserSector));

    ASSERT_EQ(unprotect_flash(session_), 0);
    cvsim::FaultPlan lasting;
    lasting.fail_transport(2, kRomWriteDataRegister, kRomWriteDataRegister).times = 3;
    arm(lasting);
    capture([&] { EXPECT_EQ(reprotect_flash(session_), 9); });
    EXPECT_FALSE(board().flash().sector_protected(kUserSector));
}

TEST_F(FlashTest, UnprotectReportsEightWhenTheControllerIsDead) {
    // No instruction ever completes: unprotect_flash returns 8 and protection stays in place.
    kill_controller_for([](std::uint32_t) { return true; });
    EXPECT_EQ(unprotect_flash(session_), 8);
    EXPECT_TRUE(board().flash().sector_protected(kUserSector));
}

// ---- processor cores --------------------------------------------------------

TEST_F(FlashTest, TakeOfflineAndBringOnlineMoveAllFourCores) {
    // take_offline and bring_online each print one line on stdout and move all four cores.
    Output output = capture([&] { take_offline(session_); });
    EXPECT_EQ(output.out, "Taking Corvel NIC offline...\n");
    EXPECT_FALSE(board().any_core_online());
    output = capture([&] { bring_online(session_); });
    EXPECT_EQ(output.out, "Corvel NIC is online now...\n");
    EXPECT_TRUE(board().all_cores_online());
    EXPECT_EQ(output.err, "");
}

TEST_F(FlashTest, BringOnlineTriesACoreAgainWhenOneRequestIsLost) {
    capture([&] { take_offline(session_); });
    cvsim::FaultPlan plan;
    // Core 2's control register is lost once in transport and retried, printing kIoFailed once.
    // Core 1's register gets a driver status that prints nothing, and every core still comes
    // online.
    plan.fail_transport(1, core_register(kCoreControlRegister, 2), core_register(kCoreControlRegister, 2)).times = 1;
    plan.driver_status(2, 7, core_register(kCoreControlRegister, 1), core_register(kCoreControlRegister, 1)).times = 1;
    arm(plan);
    const Output output = capture([&] { bring_online(session_); });
    EXPECT_EQ(output.out, std::string("Corvel NIC is online now...\n") + kIoFailed);
    EXPECT_TRUE(board().all_cores_online());
}

TEST_F(FlashTest, BringOnlineGivesUpOnACoreWhoseControlReadKeepsFailing) {
    capture([&] { take_offline(session_); });
    cvsim::FaultPlan plan;
    // Core 2's control request fails in transport on every try. After three attempts and three
    // kIoFailed lines only core 2 stays offline, and the online line is still printed first.
    plan.fail_transport(1, core_register(kCoreControlRegister, 2), core_register(kCoreControlRegister, 2));
    arm(plan);
    const Output output = capture([&] { bring_online(session_); });
    EXPECT_EQ(output.out, std::string("Corvel NIC is online now...\n") + kIoFailed + kIoFailed + kIoFailed);
    EXPECT_TRUE(board().core_online(0));
    EXPECT_TRUE(board().core_online(1));
    EXPECT_FALSE(board().core_online(2));
    EXPECT_TRUE(board().core_online(3));
}

// ---- requests that must not be taken for done -------------------------------

TEST_F(FlashTest, EraseWhoseAddressNeverReachedTheControllerErasesNothing) {
    ASSERT_EQ(unprotect_flash(session_), 0);
    const auto before = flash_bytes(0x200000, kSectorSize);
    const std::uint64_t erases = board().flash().stats.sector_erases;
    cvsim::FaultPlan plan;
    // The address register write is lost once. erase_sector prints the ioctl error and the
    // erase-wait message, returns -1, and the chip erases nothing.
    plan.fail_transport(2, kRomAddressRegister, kRomAddressRegister).times = 1;
    arm(plan);
    std::int32_t result = 0;
    const Output output = capture([&] { result = erase_sector(session_, 0x200000); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(output.out, "ERROR tqe_ppd_write ioctl failed ret = 31 \n\nRom Erase Sector wait failed!!!\n");
    EXPECT_EQ(board().flash().stats.sector_erases, erases);
    EXPECT_EQ(flash_bytes(0x200000, kSectorSize), before);
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST_F(FlashTest, StatusPollThatCannotBeReadIsPolledAgain) {
    ASSERT_EQ(unprotect_flash(session_), 0);
    cvsim::FaultPlan plan;
    // One status poll is answered with a driver status while the erase keeps the chip busy. The
    // wait treats it as unread and polls again.
    plan.driver_status(1, 7, kRomReadDataRegister, kRomReadDataRegister).times = 1;
    arm(plan);
    board().flash().set_erase_busy_polls(3, 3);
    EXPECT_EQ(erase_sector(session_, 0x200000), 0);
    // The lost poll came while the chip was busy: the wait went on.
    EXPECT_FALSE(board().flash().busy());
    EXPECT_EQ(board().peek_flash_word(0x200000), 0xFFFFFFFFu);
    std::uint32_t status = 0xFF;
    plan = {};
    // Two driver statuses on the status read: read_flash_status tries again and still returns the
    // status, with the busy bit clear.
    plan.driver_status(1, 7, kRomReadDataRegister, kRomReadDataRegister).times = 2;
    arm(plan);
    EXPECT_EQ(read_flash_status(session_, status), 0);
    EXPECT_EQ(status & kFlashStatusBusy, 0u);
}

}  // namespace
}  // namespace cv
