// The VPD fields that the update fills into an image: MAC text, date code
// and checksum.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "board_records.h"
#include "flash_layout.h"
#include "vpd_area.h"

namespace cv {
namespace {

// The serial's absolute flash address: the user area's base plus the serial field's offset.
constexpr std::uint32_t kSerialAddress = kUserAreaAddress + kUaSerialNumber;

// An image whose VPD area carries recognisable filler and the tag.
std::vector<std::uint8_t> vpd_image(const char* serial, const std::uint8_t (&mac)[6]) {
    // Everything outside the VPD area stays 0xFF. Inside it, the repeating 0x20 to 0x5F filler
    // makes any byte the update writes outside its three fields show up as a change.
    std::vector<std::uint8_t> image(kFlashSize, 0xFF);
    for (std::uint32_t i = 0; i < kVpdSize; ++i) image[kVpdAddress + i] = std::uint8_t(0x20 + i % 64);
    image[kVpdAddress] = kVpdIdentifierTag;
    std::memset(&image[kSerialAddress], 0, kSerialNumberSize);
    std::memcpy(&image[kSerialAddress], serial, std::strlen(serial));
    // The byte that goes first in the MAC text is stored last in the slot, so a reversed read
    // would produce the wrong text.
    for (int k = 0; k < 6; ++k) image[kUserAreaAddress + kUaMacSlots + k] = mac[5 - k];  // slot: reversed
    return image;
}

std::string field(const std::vector<std::uint8_t>& image, std::uint32_t offset, std::size_t size) {
    // Returns the raw bytes, embedded NULs included, so a missing or misplaced terminator is
    // caught.
    return std::string(reinterpret_cast<const char*>(&image[kVpdAddress + offset]), size);
}

std::uint8_t checksum_span(const std::vector<std::uint8_t>& image) {
    // Adds every byte from the VPD tag through the checksum byte and keeps the low 8 bits; a
    // correct checksum makes this 0.
    return std::uint8_t(std::accumulate(&image[kVpdAddress], &image[kVpdAddress + kVpdChecksum + 1], 0u));
}

constexpr std::uint8_t kMac[6] = {0x02, 0x11, 0x22, 0xA0, 0xFF, 0x01};

TEST(VpdArea, FillsMacTextDateCodeAndChecksumOnly) {
    std::vector<std::uint8_t> image = vpd_image("MX7A0001", kMac);
    const std::vector<std::uint8_t> before = image;
    update_vpd_area(image.data());

    // Twelve uppercase hex digits followed by a terminating NUL.
    EXPECT_EQ(field(image, kVpdMacText, 13), std::string("021122A0FF01") + '\0');
    EXPECT_EQ(field(image, kVpdDateCode, 4), "9540");  // '7' + 40 = 95; month A: week 40
    EXPECT_EQ(checksum_span(image), 0);
    // Only the 13 MAC-text bytes, the 4 date-code bytes and the checksum byte may differ from the
    // image before the update.
    for (std::size_t i = 0; i < image.size(); ++i) {
        const std::uint32_t offset = std::uint32_t(i) - kVpdAddress;
        const bool filled = i >= kVpdAddress && ((offset >= kVpdMacText && offset < kVpdMacText + 13) ||
                                                 (offset >= kVpdDateCode && offset < kVpdDateCode + 4) ||
                                                 offset == kVpdChecksum);
        if (!filled && image[i] != before[i]) ADD_FAILURE() << "byte at 0x" << std::hex << i << " changed";
    }
}

TEST(VpdArea, ImageWithoutTagHasNoVpd) {
    std::vector<std::uint8_t> image = vpd_image("MX7A0001", kMac);
    EXPECT_TRUE(image_has_vpd(image.data()));
    image[kVpdAddress] = 0xFF;
    // The tag is the VPD area's first byte; with it erased, the image counts as having no VPD.
    EXPECT_FALSE(image_has_vpd(image.data()));
}

struct DateCase {
    const char* label;
    const char* serial;
    std::string code;
};

class VpdDateCodeTest : public testing::TestWithParam<DateCase> {};

// The year is the serial's third character plus 40, as a signed byte written in decimal and cut to
// two characters. The week is looked up from the fourth character.
TEST_P(VpdDateCodeTest, ThirdCharacterGivesTheYearFourthTheWeek) {
    std::vector<std::uint8_t> image = vpd_image(GetParam().serial, kMac);
    update_vpd_area(image.data());
    EXPECT_EQ(field(image, kVpdDateCode, 4), GetParam().code);
    EXPECT_EQ(checksum_span(image), 0);
}

// Months 1 to 9 and A to C, in either case, map to weeks 01, 05, 09, 13, 18, 22, 26, 31, 35, 40,
// 44 and 48, and any other character gives 00. In the short serial "MX" the third character is the
// terminator, so 0 + 40 gives "40".
INSTANTIATE_TEST_SUITE_P(
    Table, VpdDateCodeTest,
    testing::Values(DateCase{"January", "MX71", "9501"}, DateCase{"February", "MX72", "9505"},
                    DateCase{"March", "MX73", "9509"}, DateCase{"April", "MX74", "9513"},
                    DateCase{"May", "MX75", "9518"}, DateCase{"June", "MX76", "9522"},
                    DateCase{"July", "MX77", "9526"}, DateCase{"August", "MX78", "9531"},
                    DateCase{"September", "MX79", "9535"}, DateCase{"October", "MX7A", "9540"},
                    DateCase{"NovemberLowerCase", "MX7b", "9544"}, DateCase{"December", "MX7C", "9548"},
                    DateCase{"DecemberLowerCase", "MX7c", "9548"}, DateCase{"DigitZeroHasNoMonth", "MX70", "9500"},
                    DateCase{"LetterDHasNoMonth", "MX7D", "9500"},
                    // 'A' + 40 = 105: only its first two digits.
                    DateCase{"ThreeDigitYear", "MXA1", "1001"},
                    // 'Z' + 40 = 130 is -126 as a signed byte.
                    DateCase{"NegativeYear", "MXZ1", "-101"},
                    // 0xDA + 40 wraps to 2: a one-digit value leaves its terminator.
                    DateCase{"OneDigitYear", "MX\xDA" "1", std::string("2\0" "01", 4)},
                    DateCase{"ShortSerial", "MX", std::string("40", 2) + "00"}),
    [](const testing::TestParamInfo<DateCase>& info) { return std::string(info.param.label); });

TEST(VpdArea, HighMacBytesGiveTwoDigitsEach) {
    constexpr std::uint8_t mac[6] = {0x80, 0xFF, 0x00, 0x9A, 0x0B, 0xC0};
    // Each byte becomes two zero-padded uppercase digits, so 0x0B gives "0B" and 0xFF gives "FF".
    std::vector<std::uint8_t> image = vpd_image("MX7A", mac);
    update_vpd_area(image.data());
    EXPECT_EQ(field(image, kVpdMacText, 13), std::string("80FF009A0BC0") + '\0');
}

}  // namespace
}  // namespace cv
