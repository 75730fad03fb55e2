// Erasing the flash through the ROM controller, under the flash lock.
// Erased bytes read 0xFF; a protected sector is left as it is by the chip.
#pragma once

#include <cstdint>

namespace cv {

// Erases the whole 64 KiB sector that holds `address`; 0 or -1.
[[nodiscard]] std::int32_t erase_sector(std::uint32_t address);

// Erases the whole chip; 0 or -1.
[[nodiscard]] std::int32_t erase_flash();

}  // namespace cv
