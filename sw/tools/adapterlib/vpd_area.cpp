#include "vpd_area.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "board_records.h"

namespace cv {
namespace {

constexpr std::uint32_t kSerialAddress = kUserAreaAddress + kUaSerialNumber;
constexpr std::uint32_t kMacSlot0Address = kUserAreaAddress + kUaMacSlots;
constexpr std::size_t kMacBytes = 6;
constexpr int kYearBias = 40;

// Week of the year in which the month named by the serial number's fourth
// character begins: '1'-'9' are January to September, 'A'-'C' October to
// December. Any other character has no month.
constexpr std::array<const char*, 12> kMonthWeeks = {"01", "05", "09", "13", "18", "22",
                                                     "26", "31", "35", "40", "44", "48"};
constexpr const char* kNoMonthWeek = "00";

const char* week_digits(std::uint8_t month_character) {
    const int c = std::toupper(month_character);
    if (c >= '1' && c <= '9') return kMonthWeeks[std::size_t(c - '1')];
    if (c >= 'A' && c <= 'C') return kMonthWeeks[std::size_t(9 + c - 'A')];
    return kNoMonthWeek;
}

void write_mac_text(const std::uint8_t* image, std::uint8_t* vpd) {
    // The slot holds the address in reverse byte order.
    char text[2 * kMacBytes + 1];
    for (std::size_t k = 0; k < kMacBytes; ++k)
        std::snprintf(text + 2 * k, 3, "%02X", unsigned(image[kMacSlot0Address + kMacBytes - 1 - k]));
    for (std::size_t k = 0; k < 2 * kMacBytes; ++k) vpd[kVpdMacText + k] = std::uint8_t(text[k]);
    vpd[kVpdMacText + 2 * kMacBytes] = 0;
}

void write_date_code(const std::uint8_t* serial, std::uint8_t* vpd) {
    // Year: the first two characters of (third character + 40) as a signed
    // 8-bit number in decimal; a one-digit value leaves its terminator.
    char year[8] = {};
    std::snprintf(year, sizeof year, "%d", int(std::int8_t(std::uint8_t(serial[2] + kYearBias))));
    const char* week = week_digits(serial[3]);
    vpd[kVpdDateCode] = std::uint8_t(year[0]);
    vpd[kVpdDateCode + 1] = std::uint8_t(year[1]);
    vpd[kVpdDateCode + 2] = std::uint8_t(week[0]);
    vpd[kVpdDateCode + 3] = std::uint8_t(week[1]);
}

void write_checksum(std::uint8_t* vpd) {
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i < kVpdChecksum; ++i) sum = std::uint8_t(sum + vpd[i]);
    vpd[kVpdChecksum] = std::uint8_t(-sum);
}

}  // namespace

bool image_has_vpd(const std::uint8_t* image) { return image[kVpdAddress] == kVpdIdentifierTag; }

void update_vpd_area(std::uint8_t* image) {
    std::uint8_t* vpd = image + kVpdAddress;
    write_mac_text(image, vpd);
    write_date_code(image + kSerialAddress, vpd);
    write_checksum(vpd);
}

}  // namespace cv
