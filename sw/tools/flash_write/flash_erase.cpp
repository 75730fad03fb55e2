#include "flash_erase.h"

#include <cstdio>

#include "flash_lock.h"
#include "request_channel.h"
#include "result_codes.h"
#include "rom_controller.h"
#include "rom_controller_write.h"
#include "session.h"

namespace cv {
namespace {

constexpr std::uint32_t kEraseAddressBytes = 3;

std::uint32_t g_erase_wait_passes = kFlashReadyPasses;

// Sector erase with the lock held.
std::int32_t sector_erase_core(Session& session, std::uint32_t address) {
    // Not examined: a write enable that did not take leaves the sector as
    // it was, which the flows find when they read it back.
    static_cast<void>(send_write_enable(session));
    // An address that did not reach the controller would erase whichever
    // sector the register still names.
    const bool issued = write_register(session, kRomAddressRegister, address) == 0 &&
                        rom_address_bytes(session, kEraseAddressBytes) == 0 && rom_instruction(session, kFlashSectorErase) == 0;
    if (!issued || wait_rom_done(session) != 0) {
        // Tidying only: the erase has failed whatever this write does.
        static_cast<void>(rom_address_bytes(session, 0));
        return result::kFailed;
    }
    return wait_flash_ready(session, g_erase_wait_passes);
}

// Bulk erase with the lock held.
std::int32_t bulk_erase_core(Session& session) {
    // Not examined, as for a sector: a chip that did not take the write
    // enable erases nothing, and the restore's read-back or the update's
    // verification finds it.
    static_cast<void>(send_write_enable(session));
    // The bulk erase sends no address bytes; the register is only cleared.
    static_cast<void>(write_register(session, kRomAddressRegister, 0));
    // An erase instruction that never reached the controller erased nothing.
    if (rom_instruction(session, kFlashBulkErase) != 0 || wait_rom_done(session) != 0) {
        std::fprintf(session.out, "Error waiting for rom done");
        return result::kFailed;
    }
    return wait_flash_ready(session, g_erase_wait_passes);
}

}  // namespace

std::int32_t erase_sector(Session& session, std::uint32_t address) {
    FlashLockHold lock(session);
    if (!lock.held()) return result::kFailed;
    const std::int32_t result = sector_erase_core(session, address);
    if (result != 0) std::fprintf(session.out, "\nRom Erase Sector wait failed!!!\n");
    return result;
}

bool flash_still_busy(Session& session) {
    std::uint32_t status = 0;
    return read_flash_status(session, status) == 0 && (status & kFlashStatusBusy) != 0;
}

std::int32_t wait_until_flash_ready(Session& session) {
    FlashLockHold lock(session);
    if (!lock.held()) return result::kFailed;
    return wait_flash_ready(session, g_erase_wait_passes);
}

void set_erase_wait_passes_for_tests(std::uint32_t passes) {
    g_erase_wait_passes = passes != 0 ? passes : kFlashReadyPasses;
}

std::int32_t erase_flash(Session& session) {
    FlashLockHold lock(session);
    if (!lock.held()) return result::kFailed;
    const std::int32_t result = bulk_erase_core(session);
    if (result != 0) std::fprintf(session.out, "\nRom Bulk Erase wait failed!!!\n");
    return result;
}

}  // namespace cv
