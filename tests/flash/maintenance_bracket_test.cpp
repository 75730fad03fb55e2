// The maintenance bracket (cores and write protection given back on every
// path out of a flow, protection first) and the scoped flash lock, against
// the simulated adapter.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board_claim.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "session.h"
#include "flash_test_support.h"
#include "maintenance_bracket.h"
#include "processor_cores.h"
#include "request_block.h"
#include "rom_controller.h"

namespace cv {
namespace {

using flashtest::capture;
using flashtest::FlashTest;
using flashtest::Output;

// Printed when the cores go offline and when they come back.
constexpr char kOffline[] = "Taking Corvel NIC offline...\n";
constexpr char kOnline[] = "Corvel NIC is online now...\n";

class BracketTest : public FlashTest {
protected:
    // Notes in `writes_` the order in which the chip's status ("status")
    // and core 0's control register ("core") are written.
    void record_release_order() {
        // The status value goes to the chip through the ROM write data register, so a write there
        // is taken as a status write; core 0's control register stands for the restart.
        set_write_hook([this](std::uint32_t address, std::uint32_t) {
            if (address == kRomWriteDataRegister) writes_.push_back("status");
            if (address == core_register(kCoreControlRegister, 0)) writes_.push_back("core");
        });
    }
    std::vector<std::string> writes_;

    // The state every path out of a bracket must leave: cores running, sector 62 protected, writes
    // disabled, lock released.
    void expect_released() {
        EXPECT_TRUE(board().all_cores_online());
        EXPECT_TRUE(board().flash().sector_protected(kUserSector));
        EXPECT_FALSE(board().flash().write_enabled());
        EXPECT_FALSE(board().flash_lock.held_by_host);
    }
};

// The lock is not held between take_cores_offline and unprotect; clearing writes_ at the end of
// the scope keeps only what the destructor writes, which must be the status before the core
// restart.
TEST_F(BracketTest, HoldsCoresAndProtectionUntilTheScopeEndsThenProtectsBeforeRestarting) {
    record_release_order();
    const Output output = capture([&] {
        MaintenanceBracket bracket(session_);
        ASSERT_EQ(bracket.take_cores_offline(), 0);
        EXPECT_FALSE(board().any_core_online());
        EXPECT_FALSE(board().flash_lock.held_by_host);
        ASSERT_EQ(bracket.unprotect(), 0);
        EXPECT_FALSE(board().flash().sector_protected(kUserSector));
        writes_.clear();
    });
    EXPECT_EQ(output.out, std::string(kOffline) + kOnline);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(writes_, (std::vector<std::string>{"status", "core"}));
    expect_released();
}

// A return after the cores are taken but before unprotect, and a return after unprotect, must both
// give back the cores and protection.
TEST_F(BracketTest, LeavingEarlyGivesBackWhatWasTaken) {
    const auto flow = [&](bool fail_early) -> std::int32_t {
        MaintenanceBracket bracket(session_);
        if (bracket.take_cores_offline() != 0) return 9;
        if (fail_early) return 12;  // a failure before the protection is touched
        return bracket.unprotect();
    };
    for (bool fail_early : {true, false}) {
        std::int32_t result = -2;
        const Output output = capture([&] { result = flow(fail_early); });
        EXPECT_EQ(result, fail_early ? 12 : 0);
        EXPECT_EQ(output.out, std::string(kOffline) + kOnline);
        expect_released();
    }
}

// Another agent holds the flash lock for good: take_cores_offline returns 9 and prints nothing, no
// core is halted, and the destructor writes neither status nor core control.
TEST_F(BracketTest, WithoutTheLockNothingIsTakenAndNothingGivenBack) {
    cvsim::FaultPlan plan;
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    arm(plan);
    record_release_order();
    std::int32_t result = -2;
    const Output output = capture([&] {
        MaintenanceBracket bracket(session_);
        result = bracket.take_cores_offline();
    });
    EXPECT_EQ(result, 9);
    EXPECT_EQ(output.out + output.err, "");
    EXPECT_TRUE(board().all_cores_online());
    EXPECT_EQ(board().core(0).halts, 0u);
    EXPECT_TRUE(writes_.empty()) << "no re-protect, no restart";
}

TEST_F(BracketTest, ProtectionThatStaysOnIsNamedAndSetAgainOnTheWayOut) {
    cvsim::FaultPlan plan;
    // One status write is lost, so unprotect returns 8 and appends its argument to the message;
    // protection is still set again on the way out, and the cores were never taken.
    plan.driver_status(2, 5, kRomWriteDataRegister, kRomWriteDataRegister).times = 1;  // the status write is lost
    arm(plan);
    std::int32_t result = -2;
    const Output output = capture([&] {
        MaintenanceBracket bracket(session_);
        result = bracket.unprotect("; sector 62 is left as it is");
    });
    EXPECT_EQ(result, 8);
    EXPECT_EQ(output.err, "Cannot remove the flash's write protection; sector 62 is left as it is\n");
    EXPECT_EQ(output.out, "");
    expect_released();
    EXPECT_EQ(board().core(0).halts, 0u);
}

// unprotect without take_cores_offline prints nothing and halts no core.
TEST_F(BracketTest, ProtectionAloneLeavesTheCoresRunning) {
    const Output output = capture([&] {
        MaintenanceBracket bracket(session_);
        ASSERT_EQ(bracket.unprotect(), 0);
        EXPECT_FALSE(board().flash().sector_protected(kUserSector));
    });
    EXPECT_EQ(output.out + output.err, "");
    EXPECT_EQ(board().core(0).halts, 0u);
    expect_released();
}

TEST_F(BracketTest, AnUntouchedBracketSendsNothing) {
    // Counters are cleared so only the bracket's own commands are counted; one that is created and
    // destroyed without a call sends no register command.
    rig().reset_counters();
    { MaintenanceBracket bracket(session_); }
    EXPECT_EQ(rig().command_count(kCmdWriteRegister) + rig().command_count(kCmdReadRegister), 0u);
}

// ---- the scoped flash lock --------------------------------------------------

struct HoldCase {
    const char* name;
    LockPatience patience;
    // The number of acquire reads the other agent refuses before the lock comes free.
    std::uint64_t held_for;  // acquire reads refused by another agent
    bool held;
    // Expected release reads: forced releases of a leftover lock plus this hold's own release.
    std::uint64_t release_reads;  // forced releases and the hold's own
    bool claimed = true;          // the board's claim is held meanwhile
};

class LockHoldTest : public FlashTest, public testing::WithParamInterface<HoldCase> {};

// The claim, if any, is taken before the lock and outlives it in this scope; release is called
// twice, and the count of release reads shows the second call sent nothing.
TEST_P(LockHoldTest, SeeksTheLockAsPatientAsAskedAndReleasesItOnce) {
    const HoldCase& c = GetParam();
    cvsim::FaultPlan plan;
    plan.board_faults.flash_lock_held_for = c.held_for;
    arm(plan);
    {
        std::optional<BoardClaim> claim;
        if (c.claimed) claim.emplace(session_);
        FlashLockHold lock(session_, c.patience);
        EXPECT_EQ(lock.held(), c.held);
        EXPECT_EQ(board().flash_lock.held_by_host, c.held);
        lock.release();
        lock.release();  // a second release sends nothing
    }
    EXPECT_FALSE(board().flash_lock.held_by_host);
    EXPECT_EQ(board().flash_lock.release_reads, c.release_reads);
}

// one_round gives up after kFlashLockAttempts refusals; clear_leftover forces one release under
// the claim and wins the second round (two release reads), or, refused for ever, leaves only the
// forced release; after_erase wins in the fourth round and fails after kLockRoundsAfterErase
// rounds.
INSTANTIATE_TEST_SUITE_P(
    Patience, LockHoldTest,
    testing::Values(HoldCase{"OneRoundFree", LockPatience::one_round, 0, true, 1},
                    HoldCase{"OneRoundRefused", LockPatience::one_round, kFlashLockAttempts, false, 0},
                    HoldCase{"ClearLeftoverSecondRound", LockPatience::clear_leftover, kFlashLockAttempts + 3, true, 2},
                    HoldCase{"ClearLeftoverRefused", LockPatience::clear_leftover, cvsim::kForever, false, 1},
                    // Without the claim the holder may be a live program.
                    HoldCase{"ClearLeftoverUnclaimed", LockPatience::clear_leftover, kFlashLockAttempts + 3, false, 0,
                             false},
                    HoldCase{"AfterEraseFourthRound", LockPatience::after_erase, 3 * std::uint64_t(kFlashLockAttempts),
                             true, 1},
                    HoldCase{"AfterEraseRefused", LockPatience::after_erase,
                             std::uint64_t(kLockRoundsAfterErase) * kFlashLockAttempts, false, 0}),
    [](const testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

// Leaving early without release must still free the lock, so the hold's destructor releases what
// it holds.
TEST_F(FlashTest, LockHoldIsReleasedOnEveryPathOut) {
    const auto run = [&](bool leave_early) {
        FlashLockHold lock(session_);
        if (!lock.held() || leave_early) return;
        lock.release();
    };
    for (bool leave_early : {true, false}) {
        run(leave_early);
        EXPECT_FALSE(board().flash_lock.held_by_host) << leave_early;
    }
}

}  // namespace
}  // namespace cv
