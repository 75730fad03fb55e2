// The three areas of flash sector 62 (user area with the digest table, VPD,
// reserved area) held in memory while the sector is erased and rewritten by
// the flows that change it (digest refresh, boot-ROM version, MAC address).
#pragma once

#include <cstdint>
#include <vector>

#include "user_sector_buffers.h"

namespace cv {

struct Session;

// Byte `offset` of an area held as little-endian flash words.
std::uint8_t area_byte(const std::uint32_t* words, std::uint32_t offset);
void set_area_byte(std::uint32_t* words, std::uint32_t offset, std::uint8_t value);

// read_flash of the VPD, the user area and the reserved area, in this
// order; the first failed read's code.
[[nodiscard]] std::int32_t read_user_sector_areas(Session& session, UserSectorBuffers& areas);

// Writes `count` words from `address` with the lock held, calling
// `after_word(i)` after word i; the number of words written before the
// first failed write (count when all were written).
[[nodiscard]] std::uint32_t write_area_words(Session& session, 
    std::uint32_t address, const std::uint32_t* words, std::uint32_t count,
    void (*after_word)(Session& session, std::uint32_t index, std::uint32_t count) = nullptr);

// Reads the three areas back; true when the flash holds exactly `areas`
// (a word the chip ignored, busy or protected, still reports success).
[[nodiscard]] bool user_sector_holds(Session& session, const UserSectorBuffers& areas);

// The 64 KiB of sector 62 as the areas make it: each area at its offset,
// every other byte 0xFF.
std::vector<std::uint8_t> user_sector_image(const UserSectorBuffers& areas);
// The areas out of such an image; false when it is not kSectorSize bytes.
[[nodiscard]] bool areas_from_user_sector_image(const std::vector<std::uint8_t>& image, UserSectorBuffers& areas);

}  // namespace cv
