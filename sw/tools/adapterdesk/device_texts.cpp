/*
 * Turns raw system facts into display text. A twelve-digit network address is checked and then
 * split into colon pairs. Memory and interrupt resource descriptors are read at fixed offsets.
 * Range texts are gathered into a newline-separated list, which split_memory_ranges later cuts
 * into the two one-line fields.
 */
#include "device_texts.h"

#include <algorithm>
#include <array>
#include <cwctype>

#include "record_fields.h"

namespace desk {

namespace {

constexpr std::size_t kAddressDigits = 12;
constexpr std::array<const wchar_t*, 3> kRefusedAddresses = {L"ffffffffffff", L"FFFFFFFFFFFF", L"000000000000"};

bool is_hex_digit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

}  // namespace

std::wstring format_network_address(const std::wstring& value) {
    // The length is checked first, so the refused-value and digit checks only ever see twelve
    // characters.
    if (value.size() != kAddressDigits) return kInvalidAddressText;
    for (const wchar_t* refused : kRefusedAddresses) {
        if (value == refused) return kInvalidAddressText;
    }
    if (!std::all_of(value.begin(), value.end(), is_hex_digit)) return kInvalidAddressText;
    return joined_in_pairs(value);
}

namespace {

constexpr std::size_t kMemBaseOffset = 8;
constexpr std::size_t kMemEndOffset = 16;
constexpr std::size_t kMemDescriptorMin = 24;
constexpr std::size_t kIrqNumberOffset = 12;
constexpr std::size_t kIrqDescriptorMin = 16;
constexpr wchar_t kRangeSeparator = L'\n';
constexpr const wchar_t* kMoreRangesText = L" ...";

std::wstring lower_hex(std::uint32_t value) {
    constexpr const wchar_t* kDigits = L"0123456789abcdef";
    std::wstring text;
    // A do-while is used so that zero still yields the single digit "0". Each pass prepends the
    // low nibble, so 0x1a0 prepends 0, then a, then 1, giving "1a0".
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

std::wstring upper_case(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
    return text;
}

}  // namespace

std::wstring memory_range_text(std::span<const std::uint8_t> descriptor) {
    if (descriptor.size() < kMemDescriptorMin) return {};
    return lower_hex(u32_field(descriptor, kMemBaseOffset)) + L"-" + lower_hex(u32_field(descriptor, kMemEndOffset));
}

std::wstring interrupt_text(std::span<const std::uint8_t> descriptor) {
    if (descriptor.size() < kIrqDescriptorMin) return {};
    return std::to_wstring(u32_field(descriptor, kIrqNumberOffset));
}

void append_range(std::wstring& ranges, const std::wstring& range) {
    // The separator only goes between entries, so the list never starts with a newline, and a
    // single range contains none.
    if (!ranges.empty()) ranges.push_back(kRangeSeparator);
    ranges += range;
}

MemoryFields split_memory_ranges(const std::wstring& ranges) {
    const auto first = ranges.find(kRangeSeparator);
    // With a single range, all of it goes to the first field and the second field stays empty.
    if (first == std::wstring::npos) return {upper_case(ranges), {}};
    const std::wstring rest = ranges.substr(first + 1);
    const auto second = rest.find(kRangeSeparator);
    std::wstring second_text = upper_case(rest.substr(0, second));
    // A second separator means at least three ranges: "a-b\nc-d\ne-f" gives "A-B" and "C-D ...".
    if (second != std::wstring::npos) second_text += kMoreRangesText;
    return {upper_case(ranges.substr(0, first)), second_text};
}

}  // namespace desk
