// The board types: the number in a board's information record, its name,
// how many ports (devices) one board has, and what the simulated adapter
// and the helper programs give a board of the type (rig file names, a
// serial number whose letters pick the type's ROM image, the core clock).
// The one table every part of the suite reads; image_naming.h chooses the
// image file by board type and serial letters.
#pragma once

#include <array>
#include <cstdint>

namespace cv {

struct BoardType {
    std::uint32_t code;          // board-information record, word at 0x4008
    int port_count;              // devices of one board
    const char* name;            // "10G Fiber"
    const char* file_stem;       // rig files of such a board: "fiber0.flash"
    const char* sample_serial;   // fits the type's image name (none for Twin 1G)
    std::uint32_t core_clock_hz;
};

// The board-type codes by name, for the rules that single out a type.
namespace board_code {
inline constexpr std::uint32_t kFour1G = 10;
inline constexpr std::uint32_t kFiber10G = 11;
inline constexpr std::uint32_t kTwin1G = 12;
inline constexpr std::uint32_t kBladeA10G = 13;
inline constexpr std::uint32_t kBladeB10G = 14;
inline constexpr std::uint32_t kCable10G = 15;
}  // namespace board_code

inline constexpr std::array<BoardType, 6> kBoardTypes{{
    {board_code::kCable10G, 1, "10G Cable", "cable", "CK5A0023", 500000000},
    {board_code::kBladeB10G, 2, "10G Blade B", "bladeb", "VM4B0011", 500000000},
    {board_code::kBladeA10G, 2, "10G Blade A", "bladea", "MZ3C0007", 500000000},
    {board_code::kFiber10G, 1, "10G Fiber", "fiber", "MX7A0001", 500000000},
    {board_code::kFour1G, 4, "Four 1G", "four", "MG1A0042", 400000000},
    {board_code::kTwin1G, 2, "Twin 1G", "twin", "MT8B0002", 400000000},
}};

// The table row of `code`, or nullptr when it has none.
constexpr const BoardType* find_board_type(std::uint32_t code) {
    for (const BoardType& row : kBoardTypes)
        if (row.code == code) return &row;
    return nullptr;
}

// Port count of `code`, 0 when it is not in the table.
constexpr int board_port_count(std::uint32_t code) {
    const BoardType* row = find_board_type(code);
    return row != nullptr ? row->port_count : 0;
}

}  // namespace cv
