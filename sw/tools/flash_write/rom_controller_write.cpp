// The ROM controller's instructions that change the chip: write enable and
// the status register write. Kept apart from the reads so that a program
// that only reads the flash carries none of them.
#include "request_channel.h"
#include "result_codes.h"
#include "rom_controller.h"
#include "rom_controller_write.h"
#include "session.h"

namespace cv {

std::int32_t send_write_enable(Session& session) {
    // A lost count or instruction leaves the controller without a finished
    // instruction: the wait reports it.
    static_cast<void>(rom_address_bytes(session, 0));
    static_cast<void>(rom_instruction(session, kFlashWriteEnable));
    return wait_rom_done(session);
}

std::int32_t write_flash_status(Session& session, std::uint32_t value) {
    // Without its write enable the chip ignores the status write.
    if (rom_address_bytes(session, 0) != 0 || rom_instruction(session, kFlashWriteEnable) != 0) return result::kFailed;
    if (wait_rom_done(session) != 0) return result::kFailed;
    // A value or instruction that did not reach the controller changed nothing.
    if (write_register(session, kRomWriteDataRegister, value) != 0 || rom_instruction(session, kFlashWriteStatus) != 0) return result::kFailed;
    if (wait_rom_done(session) != 0) return result::kFailed;
    return wait_flash_ready(session);
}

}  // namespace cv
