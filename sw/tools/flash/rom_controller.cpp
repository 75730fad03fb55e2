#include "rom_controller.h"

#include "flash_lock.h"
#include "request_channel.h"
#include "result_codes.h"
#include "session.h"

namespace cv {

std::int32_t rom_instruction(Session& session, std::uint32_t code) { return write_register(session, kRomInstructionRegister, code); }

std::int32_t rom_address_bytes(Session& session, std::uint32_t count) { return write_register(session, kRomAddressBytesRegister, count); }

std::int32_t wait_rom_done(Session& session) {
    for (std::uint32_t poll = 0; poll < kRomDonePolls; ++poll) {
        std::uint32_t status = 0;
        // Not examined: a reply with a driver status still carries the
        // register's word, and a lost one leaves 0, "not done yet".
        static_cast<void>(read_register(session, kRomStatusRegister, status));
        if (status & kRomDoneBit) return 0;
    }
    return result::kFailed;
}

std::int32_t wait_flash_ready(Session& session, std::uint32_t passes) {
    // A lost count or status instruction shows as a wait that fails.
    static_cast<void>(rom_address_bytes(session, 0));
    std::uint32_t status = kFlashStatusBusy;  // busy until the first status read
    for (std::uint32_t pass = 0; pass < passes; ++pass) {
        static_cast<void>(rom_instruction(session, kFlashReadStatus));
        // A controller that did not finish one instruction within its
        // bound will not finish the next: give up rather than poll for
        // another 20 million passes of 20 million reads each.
        if (wait_rom_done(session) != 0) return result::kFailed;
        // A status that could not be read says nothing: poll again.
        if (read_register(session, kRomReadDataRegister, status) != 0) continue;
        if (!(status & kFlashStatusBusy)) return 0;
    }
    return result::kFailed;
}

std::int32_t read_flash_status(Session& session, std::uint32_t& status) {
    FlashLockHold lock(session);
    if (!lock.held()) return result::kFailed;
    // A lost instruction shows as a wait that fails.
    static_cast<void>(rom_instruction(session, kFlashReadStatus));
    std::int32_t outcome = wait_rom_done(session);
    // The byte waits in the data register: a lost read of it is read again.
    for (int attempt = 0; outcome == 0 && attempt < kStatusReadAttempts; ++attempt)
        if (read_register(session, kRomReadDataRegister, status) == 0) break;
        else if (attempt + 1 == kStatusReadAttempts) outcome = result::kFailed;
    return outcome;
}

}  // namespace cv
