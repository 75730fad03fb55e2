// The sector digest table of a flash image held in memory:
// one MD5 per 64 KiB sector, stored in slot s (0x3E8000 + 16 s) with its
// bytes reversed, and the digest-exclusion rule for sector 62. Small and
// free of simulator state so that other code can reuse the same rule.
#pragma once

#include <cstdint>

#include "md5_service.h"

namespace cvsim {

// The value hashed in place of the word at flash address `address`:
// 0 for the four words of slot 62 (0x3E83E0-0x3E83EC), all ones for the
// words at 0x3E8410 and 0x3E8414, the word itself everywhere else.
inline std::uint32_t digest_word(std::uint32_t address, std::uint32_t word) {
    if (address >= 0x3E83E0 && address <= 0x3E83EC) return 0;
    if (address == 0x3E8410 || address == 0x3E8414) return 0xFFFFFFFFu;
    return word;
}

// MD5 of sector `sector` (0-63) of a 4 MiB image, exclusion rule applied.
cv::Md5Digest sector_digest(const std::uint8_t* image, unsigned sector);

// Slot s holds the digest with its bytes reversed (slot byte k = digest byte 15 - k).
void store_digest_slot(std::uint8_t* image, unsigned sector, const cv::Md5Digest& digest);
cv::Md5Digest stored_digest(const std::uint8_t* image, unsigned sector);

// Fills all 64 slots; slot 62 last, because sector 62 holds the table.
void build_digest_table(std::uint8_t* image);

// Checks every sector against its slot as the flash test does (sector 61 is
// skipped when its first word is 0). Returns the number of bad sectors; bit
// s of *bad_sectors is set for each bad sector s.
int verify_digest_table(const std::uint8_t* image, std::uint64_t* bad_sectors = nullptr);

}  // namespace cvsim
