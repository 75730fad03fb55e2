// The flash lock: a hardware semaphore shared with the adapter's driver and
// firmware. It brackets every run of flash accesses.
#pragma once

#include <cstdint>

#include "registers.h"

namespace cv {

struct Session;

inline constexpr std::uint32_t kFlashLockAcquireRegister = reg::kFlashLockAcquire;  // read: 1 = granted
inline constexpr std::uint32_t kFlashLockReleaseRegister = reg::kFlashLockRelease;  // read: releases
inline constexpr std::uint32_t kFlashLockOwnerRegister = reg::kFlashLockOwner;
inline constexpr std::uint32_t kFlashLockOwnerTag = reg::kFlashLockOwnerTag;
inline constexpr std::uint32_t kFlashLockAttempts = 200001;

// Reads the acquire register until it grants the lock (any non-zero value),
// at most kFlashLockAttempts times, then tags this tool as the owner.
// 0 when acquired, -1 when not (silently).
[[nodiscard]] std::int32_t lock_flash(Session& session);

// Reads the release register; always 0, so callers have nothing to
// examine. A release read lost in transport is repeated, up to
// kFlashReleaseAttempts reads, so that one lost request cannot leave the
// lock held against the driver and the firmware; a read the driver
// answered, whatever its status, is not repeated.
inline constexpr int kFlashReleaseAttempts = 3;
[[nodiscard]] std::int32_t unlock_flash(Session& session);

// After an erase a sector's content exists only in memory, so the lock is
// sought for this many full rounds of lock_flash before giving up.
inline constexpr int kLockRoundsAfterErase = 5;

// How long a FlashLockHold seeks the lock.
enum class LockPatience {
    one_round,       // lock_flash once
    clear_leftover,  // a failed round forces a release and tries once more,
                     // only while this thread holds the board claim
    after_erase,     // up to kLockRoundsAfterErase rounds
};

// A flash lock that lock_flash cannot get while this thread holds the board
// claim can only be a leftover: no other program may be at the board, so
// it was left by one that died holding it. Forces its release then. Does
// nothing without the claim, or when the lock is free (it is taken and
// given back). Flows call it once at their start (flow_claim.h).
void clear_leftover_flash_lock(Session& session);

// Holds the flash lock for one run of flash accesses and releases it on
// every path out of the run (or earlier, with release()).
class FlashLockHold {
public:
    explicit FlashLockHold(Session& session, LockPatience patience = LockPatience::one_round);
    ~FlashLockHold() { release(); }
    FlashLockHold(const FlashLockHold&) = delete;
    FlashLockHold& operator=(const FlashLockHold&) = delete;

    bool held() const { return held_; }
    void release();

private:
    Session& session_;
    bool held_ = false;
};

}  // namespace cv
