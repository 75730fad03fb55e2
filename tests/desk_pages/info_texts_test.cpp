// Texts the Information page builds from the library's records.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "info_texts.h"
#include "record_fields.h"

namespace desk {
namespace {

TEST(VersionText, BuildIsAnUnsignedLittleEndianSixteenBitNumber) {
    EXPECT_EQ(VersionText(std::array<std::uint8_t, 4>{4, 0, 0xD2, 0x00}), L"4.0.210");
    EXPECT_EQ(VersionText(std::array<std::uint8_t, 4>{4, 0, 216, 0}), L"4.0.216");
    EXPECT_EQ(VersionText(std::array<std::uint8_t, 4>{1, 2, 0x2C, 0x01}), L"1.2.300");
    EXPECT_EQ(VersionText(std::array<std::uint8_t, 4>{0xFF, 0x80, 0xFF, 0xFF}), L"255.128.65535");
    EXPECT_EQ(VersionText(std::array<std::uint8_t, 4>{}), L"0.0.0");
    EXPECT_EQ(VersionText(std::array<std::uint8_t, 2>{7, 1}), L"7.1.0");  // short buffer
}

TEST(OnBoardMemoryText, DdrIsTwoShiftedByTheCodeAndQdrIsTakenAsIs) {
    EXPECT_EQ(OnBoardMemoryText(7, 4), L"256 MB DDR,4 MB QDR");
    EXPECT_EQ(OnBoardMemoryText(0, 0), L"2 MB DDR,0 MB QDR");
    EXPECT_EQ(OnBoardMemoryText(32 + 7, 4), L"256 MB DDR,4 MB QDR");  // only the low five bits count
    EXPECT_EQ(OnBoardMemoryText(31, 0x80000000u), L"4294967296 MB DDR,2147483648 MB QDR");
}

TEST(CacheStatusText, KnownCodesAndEverythingElse) {
    EXPECT_EQ(CacheStatusText(0), L"Enabled - OK");
    EXPECT_EQ(CacheStatusText(1), L"Not enabled - OK");
    EXPECT_EQ(CacheStatusText(2), L"Not enabled - Not OK");
    EXPECT_EQ(CacheStatusText(3), L"Enabled - Not OK");
    EXPECT_EQ(CacheStatusText(4), L"( Unknown )");
    EXPECT_EQ(CacheStatusText(0xFFFFFFFFu), L"( Unknown )");
}

std::wstring Mac(const std::string& text) {
    std::vector<char> buffer(32, '\0');
    std::copy(text.begin(), text.end(), buffer.begin());
    return HardwareMacText(buffer);
}

TEST(HardwareMacText, PairsJoinedByColonsUpToTwelveCharacters) {
    EXPECT_EQ(Mac("021122001234"), L"02:11:22:00:12:34");
    EXPECT_EQ(Mac("021122001234FFFF"), L"02:11:22:00:12:34");
    EXPECT_EQ(Mac("02112"), L"02:11:2");
    EXPECT_EQ(Mac(""), L"");
    // No terminating zero within the span: nothing is read past it.
    const std::array<char, 4> unterminated = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(HardwareMacText(unterminated), L"ab:cd");
}

TEST(RecordFields, TextStopsAtZeroWidthOrEndAndNumbersAreUnsigned) {
    const std::vector<std::uint8_t> record = {'M', 'X', 0, 'Z', 0x80, 0x00, 0x00, 0xF0, 'A', 'B'};
    EXPECT_EQ(TextField(record, 0, 32), L"MX");
    EXPECT_EQ(TextField(record, 0, 1), L"M");
    EXPECT_EQ(TextField(record, 8, 32), L"AB");   // ends with the record
    EXPECT_EQ(TextField(record, 40, 4), L"");     // outside the record
    EXPECT_EQ(U32Field(record, 4), 0xF0000080u);
    EXPECT_EQ(U32Field(record, 8), 0u);           // does not fit
    const std::vector<std::uint8_t> high = {0xC8, 0, 0, 0};
    EXPECT_EQ(TextField(high, 0, 4), std::wstring(1, wchar_t{0xC8}));
}

TEST(OrNotAvailable, EmptyAndNullBecomeNotAvailable) {
    EXPECT_EQ(OrNotAvailable(L""), L"N/A");
    EXPECT_EQ(OrNotAvailable(L"NULL"), L"N/A");
    EXPECT_EQ(OrNotAvailable(L"Invalid"), L"Invalid");
    EXPECT_EQ(OrNotAvailable(L"null"), L"null");
}

TEST(Trim, RemovesSurroundingWhiteSpaceOnly) {
    EXPECT_EQ(Trim(L"  Corvel Port 1\t\r\n"), L"Corvel Port 1");
    EXPECT_EQ(Trim(L" \t "), L"");
    EXPECT_TRUE(SameTrimmed(L" A ", L"A"));
    EXPECT_FALSE(SameTrimmed(L"a", L"A"));
}

}  // namespace
}  // namespace desk
