#include "flash_protection.h"

#include "flash_lock.h"
#include "result_codes.h"
#include "rom_controller.h"
#include "rom_controller_write.h"
#include "session.h"

namespace cv {

std::int32_t unprotect_flash(Session& session) {
    const std::int32_t status_result = write_flash_status(session, 0);
    // The write enable is issued whatever the status write did.
    const std::int32_t wait_result = send_write_enable(session);
    return (status_result != 0 || wait_result != 0) ? result::kUnprotectFailed : 0;
}

std::int32_t reprotect_flash(Session& session) {
    std::uint32_t status = 0;
    std::int32_t read_result = read_flash_status(session, status);
    if (read_result != 0) {
        // A release the driver answered with a status is not repeated, so a
        // lock of our own may be left behind: clear it, as a flash read
        // does, and read once more. Leaving the chip open is worse.
        static_cast<void>(unlock_flash(session));  // always 0
        read_result = read_flash_status(session, status);
    }
    if (read_result != 0) return read_result;
    // A status write lost on its way would leave the chip open: try again.
    bool written = false;
    for (int attempt = 0; attempt < kReprotectAttempts && !written; ++attempt)
        written = write_flash_status(session, status | kFlashStatusProtect) == 0;
    // The status write already waited for the chip; this wait only lets a
    // slow chip settle before the write disable, whose own wait is checked.
    if (written) static_cast<void>(wait_flash_ready(session));
    static_cast<void>(rom_instruction(session, kFlashWriteDisable));
    if (wait_rom_done(session) != 0) return result::kReprotectFailed;
    return written ? 0 : result::kReprotectFailed;
}

}  // namespace cv
