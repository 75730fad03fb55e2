// Network-address rule and the memory/interrupt resource texts.
#include <gtest/gtest.h>

#include "device_texts.h"
#include "fake_system.h"

namespace desk {
namespace {

// One row of the address table: the gtest name, the raw twelve-digit text, and what
// format_network_address must return for it.
struct AddressCase {
    // The instantiation's lambda turns this into the parameter name, so each row needs a distinct
    // name made only of identifier characters.
    const char* name;
    const wchar_t* value;
    const wchar_t* expected;
};

class NetworkAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(NetworkAddress, FormatsOrRefuses) {
    EXPECT_EQ(format_network_address(GetParam().value), GetParam().expected);
}

// Exactly twelve hex digits are split into colon-separated pairs with their letter case kept. The
// wrong length, an empty text, a non-hex digit, separators, twelve zeros, or twelve Fs in one case
// all give "Invalid". Mixed-case all-ones, "Ffffffffffff", still passes, so the all-ones refusal
// matches case-sensitively.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkAddress,
    ::testing::Values(AddressCase{"UpperHex", L"001122AABBCC", L"00:11:22:AA:BB:CC"},
                      AddressCase{"LowerHexKeepsCase", L"0a1b2c3d4e5f", L"0a:1b:2c:3d:4e:5f"},
                      AddressCase{"MixedCaseAllOnes", L"Ffffffffffff", L"Ff:ff:ff:ff:ff:ff"},
                      AddressCase{"ElevenDigits", L"001122AABBC", L"Invalid"},
                      AddressCase{"ThirteenDigits", L"001122AABBCC0", L"Invalid"},
                      AddressCase{"Empty", L"", L"Invalid"},
                      AddressCase{"AllOnesUpper", L"FFFFFFFFFFFF", L"Invalid"},
                      AddressCase{"AllOnesLower", L"ffffffffffff", L"Invalid"},
                      AddressCase{"AllZeros", L"000000000000", L"Invalid"},
                      AddressCase{"NonHexLetter", L"00112233445G", L"Invalid"},
                      AddressCase{"Separators", L"00-11-22-33-", L"Invalid"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryRangeText, LowThirtyTwoBitsInLowerCaseHexWithoutLeadingZeros) {
    EXPECT_EQ(memory_range_text(testing::MemoryDescriptor(0xFD000000, 0xFDFFFFFF)), L"fd000000-fdffffff");
    // The base 0x1'0000F000 has bit 32 set. Only its low 32 bits, 0x0000F000, are printed, and
    // leading zeros are dropped, giving "f000".
    EXPECT_EQ(memory_range_text(testing::MemoryDescriptor(0x1'0000F000ull, 0x1'0000FFFFull)), L"f000-ffff");
    EXPECT_EQ(memory_range_text(testing::MemoryDescriptor(0, 0xF)), L"0-f");
    // MemoryDescriptor puts the end's high word at offsets 20..23, so a full record is at least 24
    // bytes; 23 bytes yields an empty text.
    EXPECT_EQ(memory_range_text(std::vector<std::uint8_t>(23, 0xFF)), L"");  // too short to read
}

TEST(InterruptText, DecimalAllocatedNumber) {
    EXPECT_EQ(interrupt_text(testing::InterruptDescriptor(17)), L"17");
    // All ones prints as 4294967295, so the number is read unsigned.
    EXPECT_EQ(interrupt_text(testing::InterruptDescriptor(0xFFFFFFFFu)), L"4294967295");
    // InterruptDescriptor stores the number at offsets 12..15, and a 15-byte record ends inside
    // that field.
    EXPECT_EQ(interrupt_text(std::vector<std::uint8_t>(15, 1)), L"");
}

// append_range joins ranges with a newline and adds none before the first. split_memory_ranges
// upper-cases the first line for one field and the rest for the other.
TEST(SplitMemoryRanges, FirstLineAndSecondLineInUpperCase) {
    std::wstring ranges;
    append_range(ranges, L"fd000000-fdffffff");
    EXPECT_EQ(ranges, L"fd000000-fdffffff");
    auto fields = split_memory_ranges(ranges);
    EXPECT_EQ(fields.first, L"FD000000-FDFFFFFF");
    EXPECT_EQ(fields.second, L"");

    append_range(ranges, L"fc000000-fc00ffff");
    EXPECT_EQ(ranges, L"fd000000-fdffffff\nfc000000-fc00ffff");
    fields = split_memory_ranges(ranges);
    EXPECT_EQ(fields.first, L"FD000000-FDFFFFFF");
    EXPECT_EQ(fields.second, L"FC000000-FC00FFFF");

    // A third range: the one-line field shows the second and " ...".
    append_range(ranges, L"e0000-e0fff");
    fields = split_memory_ranges(ranges);
    // With three ranges, the second field holds only the second line plus " ..."; the third range
    // is dropped so the field stays on one line.
    EXPECT_EQ(fields.second, L"FC000000-FC00FFFF ...");
    EXPECT_EQ(fields.second.find(L'\n'), std::wstring::npos);

    // A text without a newline, such as the "N/A" placeholder, comes back whole as the first
    // field.
    EXPECT_EQ(split_memory_ranges(L"N/A").first, L"N/A");
}

}  // namespace
}  // namespace desk
