// Little-endian 32-bit words in byte buffers: the request block, the flash
// records and ROM images all store words this way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cv {

inline std::uint32_t get_u32(const std::uint8_t* bytes, std::size_t offset) {
    return std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
           std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24;
}

inline void put_u32(std::uint8_t* bytes, std::size_t offset, std::uint32_t value) {
    bytes[offset] = std::uint8_t(value);
    bytes[offset + 1] = std::uint8_t(value >> 8);
    bytes[offset + 2] = std::uint8_t(value >> 16);
    bytes[offset + 3] = std::uint8_t(value >> 24);
}

}  // namespace cv
