#include "flash_protection.h"

#include "flash_lock.h"
#include "rom_controller.h"

namespace cv {
namespace {

constexpr std::int32_t kUnprotectFailed = 8;
constexpr std::int32_t kReprotectFailed = 9;

}  // namespace

std::int32_t unprotect_flash() {
    const std::int32_t status_result = write_flash_status(0);
    rom_address_bytes(0);
    rom_instruction(kFlashWriteEnable);
    const std::int32_t wait_result = wait_rom_done();
    return (status_result != 0 || wait_result != 0) ? kUnprotectFailed : 0;
}

std::int32_t reprotect_flash() {
    std::uint32_t status = 0;
    std::int32_t read_result = read_flash_status(status);
    if (read_result != 0) {
        // A release the driver answered with a status is not repeated, so a
        // lock of our own may be left behind: clear it, as a flash read
        // does, and read once more. Leaving the chip open is worse.
        unlock_flash();
        read_result = read_flash_status(status);
    }
    if (read_result != 0) return read_result;
    // A status write lost on its way would leave the chip open: try again.
    bool written = false;
    for (int attempt = 0; attempt < kReprotectAttempts && !written; ++attempt)
        written = write_flash_status(status | kFlashStatusProtect) == 0;
    if (written) wait_flash_ready();
    rom_instruction(kFlashWriteDisable);
    if (wait_rom_done() != 0) return kReprotectFailed;
    return written ? 0 : kReprotectFailed;
}

}  // namespace cv
