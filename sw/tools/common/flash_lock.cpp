#include "flash_lock.h"

#include "request_channel.h"

namespace cv {

std::int32_t lock_flash() {
    for (std::uint32_t attempt = 0; attempt < kFlashLockAttempts; ++attempt) {
        std::uint32_t grant = 0;
        // A read that failed in transport or came back with a driver status
        // counts as "not granted": its value says nothing about the lock.
        if (read_register(kFlashLockAcquireRegister, grant) != 0) grant = 0;
        if (grant != 0) {
            write_register(kFlashLockOwnerRegister, kFlashLockOwnerTag);
            return 0;
        }
    }
    return -1;
}

std::int32_t unlock_flash() {
    std::uint32_t ignored = 0;
    for (int attempt = 0; attempt < kFlashReleaseAttempts; ++attempt)
        if (read_register(kFlashLockReleaseRegister, ignored) != -1) break;
    return 0;
}

bool lock_flash_after_erase() {
    for (int round = 0; round < kLockRoundsAfterErase; ++round)
        if (lock_flash() == 0) return true;
    return false;
}

}  // namespace cv
