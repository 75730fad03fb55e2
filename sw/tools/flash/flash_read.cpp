/*
 * Reads flash words with the board claim and then the flash lock held; both are released by scope
 * on return. read_flash reads a run of words and returns its own codes, while rom_fast_read reads
 * one word and returns that read's status.
 */
#include "flash_read.h"

#include "board_claim.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "request_channel.h"
#include "result_codes.h"
#include "session.h"

namespace cv {

std::int32_t read_flash(Session& session, std::uint32_t address, std::uint32_t count, std::uint32_t* out) {
    const BoardClaim claim(session);
    if (!claim.held()) return result::kLockUnavailable;
    FlashLockHold lock(session, LockPatience::clear_leftover);
    if (!lock.held()) return result::kLockUnavailable;
    // Word i comes from address + i * kFlashWordSize; the first failed read ends the run, with the
    // earlier words already in out.
    for (std::uint32_t i = 0; i < count; ++i)
        if (read_flash_word(session, address + i * kFlashWordSize, out[i]) != 0) return result::kFailed;
    return 0;
}

std::int32_t rom_fast_read(Session& session, std::uint32_t address, std::uint32_t& out) {
    const BoardClaim claim(session);
    if (!claim.held()) return result::kFailed;
    FlashLockHold lock(session);
    if (!lock.held()) return result::kFailed;
    return read_flash_word(session, address, out);
}

}  // namespace cv
