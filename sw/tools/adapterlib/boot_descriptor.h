// The boot-ROM descriptor file: lines "name=value" in blocks per board
// type ("brdtype", "version", then pairs of "addr" and "file"), comments
// starting with "#", empty lines. And the boot-ROM version text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "version_word.h"

namespace cv {

struct Session;

inline constexpr std::size_t kTokenFieldSize = 80;
inline constexpr std::size_t kMaxTokenRecords = 20;
inline constexpr std::size_t kDescriptorLineBuffer = 80;
// A line, its line feed included, must be shorter than this.
inline constexpr std::size_t kDescriptorLineLimit = 79;
inline constexpr std::size_t kVersionTextLimit = 15;  // characters of a version text

inline constexpr const char* kTokenBoardType = "brdtype";
inline constexpr const char* kTokenVersion = "version";
inline constexpr const char* kTokenAddress = "addr";
inline constexpr const char* kTokenFile = "file";
// A block's records 0 and 1 are "brdtype" and "version"; "addr" / "file"
// pairs follow from here.
inline constexpr std::size_t kFirstPairRecord = 2;

// One collected token line.
struct TokenRecord {
    char name[kTokenFieldSize];
    char value[kTokenFieldSize];
    std::int32_t number;  // value of an "addr" or "brdtype" line, else 0
};

// The token lines of the adapter's block, in file order.
struct DescriptorBlock {
    std::array<TokenRecord, kMaxTokenRecords> records{};
    std::size_t count = 0;
};

// Parses one line (its line feed included when it has one). 0 for a token
// line; 32 for a comment or empty line; 10 for a line of 79 characters or
// more; 31 for a refused line ("invalid line: %s" for an unknown name).
[[nodiscard]] std::int32_t parse_descriptor_line(Session& session, const char* line, TokenRecord& record);

// Reads the descriptor at `path` and collects the block of `board_type`.
// 0; 16 when the file does not open; 31 when a line is refused or the
// block holds more than 20 token lines.
[[nodiscard]] std::int32_t read_descriptor(Session& session, const char* path, std::uint32_t board_type,
                                           DescriptorBlock& block);

struct BootRomVersion {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint16_t build = 0;
    // The version word stored at user-area offset 0x83C.
    constexpr std::uint32_t word() const { return version_word(major, minor, build); }
};

// "major.minor.build": build after the last ".", minor between the last
// two, major before them, each a leading decimal number. 0, or 29 for a
// text of more than 15 characters, fewer than two dots, a dot at the start
// of what remains, or a number too large for its field.
[[nodiscard]] std::int32_t parse_bootrom_version(Session& session, const char* text, BootRomVersion& version);

}  // namespace cv
