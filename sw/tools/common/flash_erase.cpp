#include "flash_erase.h"

#include <cstdio>

#include "flash_lock.h"
#include "request_channel.h"
#include "result_codes.h"
#include "rom_controller.h"
#include "session.h"

namespace cv {
namespace {

constexpr std::uint32_t kEraseAddressBytes = 3;

std::uint32_t g_erase_wait_passes = kFlashReadyPasses;

// Sector erase with the lock held.
std::int32_t sector_erase_core(std::uint32_t address) {
    // Not examined: a write enable that did not take leaves the sector as
    // it was, which the flows find when they read it back.
    static_cast<void>(send_write_enable(legacy_session()));
    // An address that did not reach the controller would erase whichever
    // sector the register still names.
    const bool issued = write_register(legacy_session(), kRomAddressRegister, address) == 0 &&
                        rom_address_bytes(legacy_session(), kEraseAddressBytes) == 0 && rom_instruction(legacy_session(), kFlashSectorErase) == 0;
    if (!issued || wait_rom_done(legacy_session()) != 0) {
        // Tidying only: the erase has failed whatever this write does.
        static_cast<void>(rom_address_bytes(legacy_session(), 0));
        return result::kFailed;
    }
    return wait_flash_ready(legacy_session(), g_erase_wait_passes);
}

// Bulk erase with the lock held.
std::int32_t bulk_erase_core() {
    // Not examined, as for a sector: a chip that did not take the write
    // enable erases nothing, and the restore's read-back or the update's
    // verification finds it.
    static_cast<void>(send_write_enable(legacy_session()));
    // The bulk erase sends no address bytes; the register is only cleared.
    static_cast<void>(write_register(legacy_session(), kRomAddressRegister, 0));
    // An erase instruction that never reached the controller erased nothing.
    if (rom_instruction(legacy_session(), kFlashBulkErase) != 0 || wait_rom_done(legacy_session()) != 0) {
        std::printf("Error waiting for rom done");
        return result::kFailed;
    }
    return wait_flash_ready(legacy_session(), g_erase_wait_passes);
}

}  // namespace

std::int32_t erase_sector(std::uint32_t address) {
    FlashLockHold lock(legacy_session());
    if (!lock.held()) return result::kFailed;
    const std::int32_t result = sector_erase_core(address);
    if (result != 0) std::printf("\nRom Erase Sector wait failed!!!\n");
    return result;
}

bool flash_still_busy() {
    std::uint32_t status = 0;
    return read_flash_status(legacy_session(), status) == 0 && (status & kFlashStatusBusy) != 0;
}

std::int32_t wait_until_flash_ready() {
    FlashLockHold lock(legacy_session());
    if (!lock.held()) return result::kFailed;
    return wait_flash_ready(legacy_session(), g_erase_wait_passes);
}

void set_erase_wait_passes_for_tests(std::uint32_t passes) {
    g_erase_wait_passes = passes != 0 ? passes : kFlashReadyPasses;
}

std::int32_t erase_flash() {
    FlashLockHold lock(legacy_session());
    if (!lock.held()) return result::kFailed;
    const std::int32_t result = bulk_erase_core();
    if (result != 0) std::printf("\nRom Bulk Erase wait failed!!!\n");
    return result;
}

}  // namespace cv
