/*
 * Gives each injected fault its printed name, says whether it outlasts its first hit, and builds
 * the fault plan that arms it on the simulated rig. plan_for starts every call from a fresh, empty
 * plan and sets only the rule or board fault for the one kind asked for, so kinds are never
 * combined. Single-shot request faults go through status_once; lock, erase and busy faults are
 * board-level settings.
 */
#include "fault_kinds.h"

namespace cv::reliability {
namespace {

constexpr std::uint32_t kCmdReadFlashWord = 50;
constexpr std::uint32_t kCmdWriteFlashWord = 51;
constexpr std::int32_t kDriverStatus = 7;
constexpr std::int32_t kWordFailure = -1;
// Acquire reads another agent holds the lock for: short of every wait the
// flows make for it, so they are expected to go on.
constexpr std::uint32_t kBriefHoldReads = 40;

// One hit on the next request of `command` (any command when kAnyCommand).
void status_once(cvsim::FaultPlan& plan, std::uint32_t command, std::int32_t status) {
    // The rule returned by driver_status is edited in place; limiting it to one hit lets later
    // requests of the same command go through again.
    cvsim::RequestRule& rule = plan.driver_status(command, status);
    rule.times = 1;
}

}  // namespace

const char* fault_name(FaultKind kind) {
    switch (kind) {
        case FaultKind::transport: return "transport failure";
        case FaultKind::driver_status: return "driver status";
        case FaultKind::lock_never_granted: return "lock never granted";
        case FaultKind::lock_held_a_while: return "lock held a while";
        case FaultKind::erase_timeout: return "erase time-out";
        case FaultKind::stuck_busy: return "stuck busy bit";
        case FaultKind::word_write: return "word-write failure";
        case FaultKind::word_read: return "word-read failure";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "?";
}

bool fault_persists(FaultKind kind) {
    // Only these two set unbounded states: a lock held for kForever and a busy bit that stays
    // true.
    return kind == FaultKind::lock_never_granted || kind == FaultKind::stuck_busy;
}

cvsim::FaultPlan plan_for(FaultKind kind) {
    cvsim::FaultPlan plan;
    switch (kind) {
        case FaultKind::transport: plan.fail_request_at(1); break;
        case FaultKind::driver_status: status_once(plan, cvsim::kAnyCommand, kDriverStatus); break;
        case FaultKind::lock_never_granted: plan.board_faults.flash_lock_held_for = cvsim::kForever; break;
        // Shorter than any wait the flows make for the lock, so a flow hitting this fault should
        // still finish.
        case FaultKind::lock_held_a_while: plan.board_faults.flash_lock_held_for = kBriefHoldReads; break;
        case FaultKind::erase_timeout:
            // Both erase kinds are set to hang once, so the fault bites whichever erase the flow
            // uses.
            plan.board_faults.sector_erase_hangs = 1;
            plan.board_faults.bulk_erase_hangs = 1;
            break;
        case FaultKind::stuck_busy: plan.board_faults.stuck_busy = true; break;
        case FaultKind::word_write: status_once(plan, kCmdWriteFlashWord, kWordFailure); break;
        case FaultKind::word_read: status_once(plan, kCmdReadFlashWord, kWordFailure); break;
    }
    return plan;
}

}  // namespace cv::reliability
