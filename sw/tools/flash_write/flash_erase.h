// Erasing the flash through the ROM controller, under the flash lock.
// Erased bytes read 0xFF; a protected sector is left as it is by the chip.
#pragma once

#include <cstdint>

namespace cv {

struct Session;

// Erases the whole 64 KiB sector that holds `address`; 0 or -1.
[[nodiscard]] std::int32_t erase_sector(Session& session, std::uint32_t address);

// Erases the whole chip; 0 or -1.
[[nodiscard]] std::int32_t erase_flash(Session& session);

// After an erase that failed: true when the chip's status still reads
// busy, i.e. it took the erase and has not completed it (its content is
// then partly or wholly erased). False also when the status cannot be read.
[[nodiscard]] bool flash_still_busy(Session& session);

// Polls the chip once more, as long as an erase waits for it, under the
// flash lock. 0 once it is ready; -1 when it stays busy or the lock cannot
// be had.
[[nodiscard]] std::int32_t wait_until_flash_ready(Session& session);

// How many status polls each wait for an erased chip allows
// (kFlashReadyPasses); tests shorten it, 0 puts it back.
void set_erase_wait_passes_for_tests(std::uint32_t passes);

}  // namespace cv
