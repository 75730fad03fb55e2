// The three areas of flash sector 62 (user area with the digest table, VPD,
// reserved area) as flash words in memory.
#pragma once

#include <array>
#include <cstdint>

#include "flash_layout.h"

namespace cv {

struct UserSectorBuffers {
    std::array<std::uint32_t, kUserAreaWords> user{};
    std::array<std::uint32_t, kVpdWords> vpd{};
    std::array<std::uint32_t, kReservedWords> reserved{};
    friend bool operator==(const UserSectorBuffers&, const UserSectorBuffers&) = default;
};

}  // namespace cv
