// The version word, as the flash records, ROM images and boot-ROM
// descriptors hold a firmware or boot-ROM version: byte 0 the major
// version, byte 1 the minor, bytes 2-3 the little-endian sub-version
// (a boot-ROM version's build).
#pragma once

#include <cstdint>

namespace cv {

inline constexpr std::uint32_t kNoVersion = 0xFFFFFFFF;

struct Version {
    unsigned major;
    unsigned minor;
    unsigned sub;
};

constexpr std::uint32_t version_word(std::uint8_t major, std::uint8_t minor, std::uint16_t sub) {
    return std::uint32_t(major) | std::uint32_t(minor) << 8 | std::uint32_t(sub) << 16;
}

constexpr Version decode_version(std::uint32_t word) {
    return Version{word & 0xFF, (word >> 8) & 0xFF, word >> 16};
}

}  // namespace cv
