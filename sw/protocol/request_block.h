// The request block exchanged with the adapter's driver: a 40-byte header
// and a data area, little-endian. The driver and the simulated adapter
// read and write it through these offsets only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "little_endian.h"

namespace cv {

inline constexpr std::uint32_t kIoctlCode = 0x222018;
inline constexpr std::uint32_t kBlockSignature = 0x545145;  // bytes 45 51 54 00

inline constexpr std::uint32_t kHeaderSize = 40;
inline constexpr std::uint32_t kLongDataSize = 2048;
inline constexpr std::uint32_t kShortDataSize = 512;
inline constexpr std::uint32_t kLongBlockSize = kHeaderSize + kLongDataSize;    // 2088
inline constexpr std::uint32_t kShortBlockSize = kHeaderSize + kShortDataSize;  // 552

// Header field offsets.
inline constexpr std::size_t kOffCommand = 0;
inline constexpr std::size_t kOffAddress = 8;      // 64-bit, sign-extended 32-bit address
inline constexpr std::size_t kOffSize = 16;
inline constexpr std::size_t kOffStatus = 20;      // signed
inline constexpr std::size_t kOffValue = 24;       // word, MAC address or port byte
inline constexpr std::size_t kOffSignature = 32;
inline constexpr std::size_t kOffDataLength = 36;
inline constexpr std::size_t kOffData = 40;

// Command codes. Test requests carry the test id as their command.
enum Command : std::uint32_t {
    kCmdReadRegister = 1,
    kCmdWriteRegister = 2,
    kCmdReadFlashWord = 50,
    kCmdWriteFlashWord = 51,
    kCmdQueryPortNumber = 21,
    kCmdQueryAdapterInfo = 99,
    kCmdQueryMacAddress = 101,
};

// Test requests: ids 8 to 15 except 9, each answered with a per-port result
// code.
inline constexpr std::uint32_t kFirstTestId = 8;
inline constexpr std::uint32_t kLastTestId = 15;
inline constexpr bool is_test_id(std::uint32_t command) {
    return command >= kFirstTestId && command <= kLastTestId && command != 9;
}

inline constexpr std::uint32_t kAdapterInfoSize = 264;
inline constexpr std::uint32_t kAdapterNameOffset = 8;   // NUL-terminated, at most 255 chars
inline constexpr std::uint32_t kMacAddressSize = 6;

// Addresses are stored as the 32-bit value sign-extended to 64 bits.
inline void put_address(std::uint8_t* block, std::uint32_t address) {
    put_u32(block, kOffAddress, address);
    put_u32(block, kOffAddress + 4, (address & 0x80000000u) ? 0xFFFFFFFFu : 0);
}

inline std::uint32_t get_address(const std::uint8_t* block) { return get_u32(block, kOffAddress); }

// Read-type requests answer in a second block; write-type in the block sent.
inline bool is_write_type(std::uint32_t command) {
    return command == kCmdWriteRegister || command == kCmdWriteFlashWord;
}

}  // namespace cv
