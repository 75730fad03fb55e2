// Shared steps of the flows that rewrite flash sector 62 (boot-ROM version,
// MAC address): the three areas held in memory while the sector is erased,
// a patient wait for the flash lock once it is erased, and the last resort
// of saving the areas to a recovery file when they cannot be written back.
#pragma once

#include <array>
#include <cstdint>

#include "flash_layout.h"

namespace cv {


struct UserSectorBuffers {
    std::array<std::uint32_t, kUserAreaWords> user{};
    std::array<std::uint32_t, kVpdWords> vpd{};
    std::array<std::uint32_t, kReservedWords> reserved{};
};

// Byte `offset` of an area held as little-endian flash words.
std::uint8_t area_byte(const std::uint32_t* words, std::uint32_t offset);
void set_area_byte(std::uint32_t* words, std::uint32_t offset, std::uint8_t value);


// Writes `count` words from `address` with the lock held, calling
// `after_word(i)` after word i; the number of words written before the
// first failed write (count when all were written).
std::uint32_t write_area_words(std::uint32_t address, const std::uint32_t* words, std::uint32_t count,
                               void (*after_word)(std::uint32_t index, std::uint32_t count) = nullptr);

// Saves the three areas to a recovery file in the working directory and
// names it on standard error: "<cause> after erasing sector 62; ...".
void save_unwritten_user_sector(const UserSectorBuffers& areas, const char* cause);

}  // namespace cv
