#include "flash_lock.h"

#include "board_claim.h"
#include "request_channel.h"
#include "result_codes.h"
#include "session.h"

namespace cv {
namespace {

bool lock_flash_after_erase(Session& session) {
    for (int round = 0; round < kLockRoundsAfterErase; ++round)
        if (lock_flash(session) == 0) return true;
    return false;
}

bool seek_lock(Session& session, LockPatience patience) {
    switch (patience) {
        case LockPatience::one_round: return lock_flash(session) == 0;
        case LockPatience::clear_leftover:
            if (lock_flash(session) == 0) return true;
            if (!board_claim_held(session)) return false;  // the holder may be alive
            static_cast<void>(unlock_flash(session));  // clears a lock left behind
            return lock_flash(session) == 0;
        case LockPatience::after_erase: return lock_flash_after_erase(session);
    }
    return false;
}

}  // namespace

std::int32_t lock_flash(Session& session) {
    for (std::uint32_t attempt = 0; attempt < kFlashLockAttempts; ++attempt) {
        std::uint32_t grant = 0;
        // A read that failed in transport or came back with a driver status
        // counts as "not granted": its value says nothing about the lock.
        if (read_register(session, kFlashLockAcquireRegister, grant) != 0) grant = 0;
        if (grant != 0) {
            // The owner tag only names the holder for the firmware's
            // diagnostics; the lock is held whether or not it arrives.
            static_cast<void>(write_register(session, kFlashLockOwnerRegister, kFlashLockOwnerTag));
            return 0;
        }
    }
    return result::kFailed;
}

std::int32_t unlock_flash(Session& session) {
    std::uint32_t ignored = 0;
    for (int attempt = 0; attempt < kFlashReleaseAttempts; ++attempt)
        if (read_register(session, kFlashLockReleaseRegister, ignored) != result::kFailed) break;
    return 0;
}

void clear_leftover_flash_lock(Session& session) {
    if (!board_claim_held(session)) return;
    // Granted, the release gives it back; refused, it frees the leftover.
    static_cast<void>(lock_flash(session));
    static_cast<void>(unlock_flash(session));
}

FlashLockHold::FlashLockHold(Session& session, LockPatience patience)
    : session_(session), held_(seek_lock(session, patience)) {}

void FlashLockHold::release() {
    if (!held_) return;
    held_ = false;
    static_cast<void>(unlock_flash(session_));  // always 0
}

}  // namespace cv
