/*
 * Reads flash words while holding the flash lock, and releases the lock before each return that
 * follows a successful lock.
 */
#include "flash_read.h"

#include "flash_layout.h"
#include "flash_lock.h"
#include "request_channel.h"

namespace cv {
namespace {

constexpr std::int32_t kLockUnavailable = 9;

}  // namespace

std::int32_t read_flash(std::uint32_t address, std::uint32_t count, std::uint32_t* out) {
    if (lock_flash() != 0) {
        unlock_flash();  // clears a lock left behind
        if (lock_flash() != 0) return kLockUnavailable;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // Word i comes from address + i * kFlashWordSize; the first failed word ends the read with
        // -1, and the words before it stay in out.
        if (read_flash_word(address + i * kFlashWordSize, out[i]) != 0) {
            unlock_flash();
            return -1;
        }
    }
    unlock_flash();
    return 0;
}

std::int32_t rom_fast_read(std::uint32_t address, std::uint32_t& out) {
    if (lock_flash() != 0) return -1;
    const std::int32_t result = read_flash_word(address, out);
    unlock_flash();
    return result;
}

}  // namespace cv
