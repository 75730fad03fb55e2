// Texts the Information page builds from the library's records.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "info_texts.h"
#include "record_fields.h"

namespace desk {
namespace {

// Checks the text helpers of the Information page: version, memory, cache status and MAC texts
// from raw record values, field reads from a byte record, and the N/A and trim helpers. Each test
// gives one helper fixed inputs and compares the exact wide string it returns, including edge
// inputs such as short buffers, high bits and missing terminators.
TEST(VersionText, BuildIsAnUnsignedLittleEndianSixteenBitNumber) {
    // The build is the last two bytes read low byte first: 0xD2, 0x00 gives 210, and 0x2C, 0x01
    // gives 0x012C, which is 300.
    EXPECT_EQ(version_text(std::array<std::uint8_t, 4>{4, 0, 0xD2, 0x00}), L"4.0.210");
    EXPECT_EQ(version_text(std::array<std::uint8_t, 4>{4, 0, 216, 0}), L"4.0.216");
    EXPECT_EQ(version_text(std::array<std::uint8_t, 4>{1, 2, 0x2C, 0x01}), L"1.2.300");
    EXPECT_EQ(version_text(std::array<std::uint8_t, 4>{0xFF, 0x80, 0xFF, 0xFF}), L"255.128.65535");
    EXPECT_EQ(version_text(std::array<std::uint8_t, 4>{}), L"0.0.0");
    EXPECT_EQ(version_text(std::array<std::uint8_t, 2>{7, 1}), L"7.1.0");  // short buffer
}

TEST(OnBoardMemoryText, DdrIsTwoShiftedByTheCodeAndQdrIsTakenAsIs) {
    // DDR is 2 shifted left by the code, so code 7 gives 256 MB and code 0 gives 2 MB.
    EXPECT_EQ(on_board_memory_text(7, 4), L"256 MB DDR,4 MB QDR");
    EXPECT_EQ(on_board_memory_text(0, 0), L"2 MB DDR,0 MB QDR");
    EXPECT_EQ(on_board_memory_text(32 + 7, 4), L"256 MB DDR,4 MB QDR");  // only the low five bits count
    // Code 31 gives 2 shifted left by 31, which is 4294967296 and does not fit in 32 bits, so the
    // text shows the helper computes it in a wider type.
    EXPECT_EQ(on_board_memory_text(31, 0x80000000u), L"4294967296 MB DDR,2147483648 MB QDR");
}

TEST(CacheStatusText, KnownCodesAndEverythingElse) {
    EXPECT_EQ(cache_status_text(0), L"Enabled - OK");
    EXPECT_EQ(cache_status_text(1), L"Not enabled - OK");
    EXPECT_EQ(cache_status_text(2), L"Not enabled - Not OK");
    EXPECT_EQ(cache_status_text(3), L"Enabled - Not OK");
    EXPECT_EQ(cache_status_text(4), L"( Unknown )");
    EXPECT_EQ(cache_status_text(0xFFFFFFFFu), L"( Unknown )");
}

std::wstring Mac(const std::string& text) {
    std::vector<char> buffer(32, '\0');
    std::copy(text.begin(), text.end(), buffer.begin());
    return hardware_mac_text(buffer);
}

TEST(HardwareMacText, PairsJoinedByColonsUpToTwelveCharacters) {
    EXPECT_EQ(Mac("021122001234"), L"02:11:22:00:12:34");
    EXPECT_EQ(Mac("021122001234FFFF"), L"02:11:22:00:12:34");
    // An odd count leaves the last character unpaired, with no trailing colon.
    EXPECT_EQ(Mac("02112"), L"02:11:2");
    EXPECT_EQ(Mac(""), L"");
    // No terminating zero within the span: nothing is read past it.
    const std::array<char, 4> unterminated = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(hardware_mac_text(unterminated), L"ab:cd");
}

TEST(RecordFields, TextStopsAtZeroWidthOrEndAndNumbersAreUnsigned) {
    const std::vector<std::uint8_t> record = {'M', 'X', 0, 'Z', 0x80, 0x00, 0x00, 0xF0, 'A', 'B'};
    EXPECT_EQ(text_field(record, 0, 32), L"MX");
    EXPECT_EQ(text_field(record, 0, 1), L"M");
    EXPECT_EQ(text_field(record, 8, 32), L"AB");   // ends with the record
    EXPECT_EQ(text_field(record, 40, 4), L"");     // outside the record
    // Four bytes are read low byte first: 0x80, 0, 0, 0xF0 gives 0xF0000080.
    EXPECT_EQ(u32_field(record, 4), 0xF0000080u);
    EXPECT_EQ(u32_field(record, 8), 0u);           // does not fit
    const std::vector<std::uint8_t> high = {0xC8, 0, 0, 0};
    // Byte 0xC8 becomes the code unit 0xC8, so bytes widen as unsigned values and are not
    // sign-extended.
    EXPECT_EQ(text_field(high, 0, 4), std::wstring(1, wchar_t{0xC8}));
}

TEST(OrNotAvailable, EmptyAndNullBecomeNotAvailable) {
    EXPECT_EQ(or_not_available(L""), L"N/A");
    // Only the exact uppercase NULL is replaced, as the lowercase case below shows.
    EXPECT_EQ(or_not_available(L"NULL"), L"N/A");
    EXPECT_EQ(or_not_available(L"Invalid"), L"Invalid");
    EXPECT_EQ(or_not_available(L"null"), L"null");
}

TEST(Trim, RemovesSurroundingWhiteSpaceOnly) {
    EXPECT_EQ(trim(L"  Corvel Port 1\t\r\n"), L"Corvel Port 1");
    EXPECT_EQ(trim(L" \t "), L"");
    EXPECT_TRUE(same_trimmed(L" A ", L"A"));
    EXPECT_FALSE(same_trimmed(L"a", L"A"));
}

}  // namespace
}  // namespace desk
