#include "flash_erase.h"

#include <cstdio>

#include "flash_lock.h"
#include "request_channel.h"
#include "rom_controller.h"

namespace cv {
namespace {

constexpr std::uint32_t kEraseAddressBytes = 3;

// Sector erase with the lock held.
std::int32_t sector_erase_core(std::uint32_t address) {
    rom_address_bytes(0);
    rom_instruction(kFlashWriteEnable);
    wait_rom_done();
    // An address that did not reach the controller would erase whichever
    // sector the register still names.
    const bool issued = write_register(kRomAddressRegister, address) == 0 &&
                        rom_address_bytes(kEraseAddressBytes) == 0 && rom_instruction(kFlashSectorErase) == 0;
    if (!issued || wait_rom_done() != 0) {
        rom_address_bytes(0);
        return -1;
    }
    return wait_flash_ready();
}

// Bulk erase with the lock held.
std::int32_t bulk_erase_core() {
    rom_address_bytes(0);
    rom_instruction(kFlashWriteEnable);
    wait_rom_done();
    write_register(kRomAddressRegister, 0);
    // An erase instruction that never reached the controller erased nothing.
    if (rom_instruction(kFlashBulkErase) != 0 || wait_rom_done() != 0) {
        std::printf("Error waiting for rom done");
        return -1;
    }
    return wait_flash_ready();
}

}  // namespace

std::int32_t erase_sector(std::uint32_t address) {
    if (lock_flash() != 0) return -1;
    const std::int32_t result = sector_erase_core(address);
    if (result != 0) std::printf("\nRom Erase Sector wait failed!!!\n");
    unlock_flash();
    return result;
}

std::int32_t erase_flash() {
    if (lock_flash() != 0) return -1;
    const std::int32_t result = bulk_erase_core();
    if (result != 0) std::printf("\nRom Bulk Erase wait failed!!!\n");
    unlock_flash();
    return result;
}

}  // namespace cv
