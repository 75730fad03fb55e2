// The flash lock: a hardware semaphore shared with the adapter's driver and
// firmware. It brackets every run of flash accesses.
#pragma once

#include <cstdint>

namespace cv {

inline constexpr std::uint32_t kFlashLockAcquireRegister = 0x0611C010;  // read: 1 = granted
inline constexpr std::uint32_t kFlashLockReleaseRegister = 0x0611C014;  // read: releases
inline constexpr std::uint32_t kFlashLockOwnerRegister = 0x08202100;
inline constexpr std::uint32_t kFlashLockOwnerTag = 0x06A106A1;
inline constexpr std::uint32_t kFlashLockAttempts = 200001;

// Reads the acquire register until it grants the lock (any non-zero value),
// at most kFlashLockAttempts times, then tags this tool as the owner.
// 0 when acquired, -1 when not (silently).
std::int32_t lock_flash();

// Reads the release register; always 0. A release read lost in transport
// is repeated, up to kFlashReleaseAttempts reads, so that one lost request
// cannot leave the lock held against the driver and the firmware; a read
// the driver answered, whatever its status, is not repeated.
inline constexpr int kFlashReleaseAttempts = 3;
std::int32_t unlock_flash();

// After an erase a sector's content exists only in memory, so the lock is
// sought for this many full rounds of lock_flash before giving up.
inline constexpr int kLockRoundsAfterErase = 5;

// lock_flash for up to kLockRoundsAfterErase rounds; true once it is held.
bool lock_flash_after_erase();

}  // namespace cv
