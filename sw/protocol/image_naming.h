// Which ROM image fits a board: its board type and the first two letters
// of its serial number choose the image file's name. The tools look for the
// file of that name; the simulated adapter names its images by the same
// table.
#pragma once

#include <array>
#include <cctype>
#include <cstdint>
#include <string_view>

namespace cv {

inline constexpr const char* kUnknownImageName = "unknown_romimage";

struct ImageNameRow {
    std::uint32_t board_type;
    char letter1;  // 0: any
    char letter2;
    const char* name;
};

// Tried top to bottom within a board type; the first match wins.
inline constexpr std::array<ImageNameRow, 8> kImageNameRows{{
    {10, 'M', 'G', "four_romimage"},
    {11, 'M', 'X', "fiber_romimage"},
    {11, 'M', '2', "fiber_b_romimage"},
    {11, 'I', 'F', "fiber_a_romimage"},
    {13, 'M', 'Z', "bladea_romimage"},
    {14, 'V', 'M', "bladeb_romimage"},
    {15, 0, 'K', "cable_romimage"},
    {15, 0, 'Y', "cable_b_romimage"},
}};

enum class ImageNameMatch {
    kFound,          // a row matched: the name is the row's
    kNoVariant,      // the board type has rows, none fits the serial
    kNoImageForType  // no row for the board type at all
};

struct ImageNameChoice {
    ImageNameMatch match;
    const char* name;  // kUnknownImageName unless found
};

// Serial letters compare without regard to case; a missing letter matches
// only a row that takes any letter.
inline ImageNameChoice choose_image_name(std::uint32_t board_type, std::string_view serial) {
    const auto upper = [&serial](std::size_t index) -> char {
        if (index >= serial.size()) return 0;
        return char(std::toupper(static_cast<unsigned char>(serial[index])));
    };
    const char letter1 = upper(0);
    const char letter2 = upper(1);
    bool type_has_rows = false;
    for (const ImageNameRow& row : kImageNameRows) {
        if (row.board_type != board_type) continue;
        type_has_rows = true;
        if ((row.letter1 == 0 || row.letter1 == letter1) && row.letter2 == letter2)
            return {ImageNameMatch::kFound, row.name};
    }
    return {type_has_rows ? ImageNameMatch::kNoVariant : ImageNameMatch::kNoImageForType, kUnknownImageName};
}

}  // namespace cv
