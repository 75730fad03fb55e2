#include "device_texts.h"

#include <algorithm>
#include <array>
#include <cwctype>

#include "record_fields.h"

namespace desk {

namespace {

constexpr std::size_t kAddressDigits = 12;
constexpr std::size_t kDigitsPerByte = 2;
constexpr std::array<const wchar_t*, 3> kRefusedAddresses = {L"ffffffffffff", L"FFFFFFFFFFFF", L"000000000000"};

bool IsHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

}  // namespace

std::wstring FormatNetworkAddress(const std::wstring& value) {
    if (value.size() != kAddressDigits) return kInvalidAddressText;
    for (const wchar_t* refused : kRefusedAddresses) {
        if (value == refused) return kInvalidAddressText;
    }
    if (!std::all_of(value.begin(), value.end(), IsHexDigit)) return kInvalidAddressText;
    std::wstring text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0 && i % kDigitsPerByte == 0) text.push_back(L':');
        text.push_back(value[i]);
    }
    return text;
}

namespace {

constexpr std::size_t kMemBaseOffset = 8;
constexpr std::size_t kMemEndOffset = 16;
constexpr std::size_t kMemDescriptorMin = 24;
constexpr std::size_t kIrqNumberOffset = 12;
constexpr std::size_t kIrqDescriptorMin = 16;
constexpr wchar_t kRangeSeparator = L'\n';
constexpr const wchar_t* kMoreRangesText = L" ...";

std::wstring LowerHex(std::uint32_t value) {
    constexpr const wchar_t* kDigits = L"0123456789abcdef";
    std::wstring text;
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

std::wstring Upper(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
    return text;
}

}  // namespace

std::wstring MemoryRangeText(std::span<const std::uint8_t> descriptor) {
    if (descriptor.size() < kMemDescriptorMin) return {};
    return LowerHex(U32Field(descriptor, kMemBaseOffset)) + L"-" + LowerHex(U32Field(descriptor, kMemEndOffset));
}

std::wstring InterruptText(std::span<const std::uint8_t> descriptor) {
    if (descriptor.size() < kIrqDescriptorMin) return {};
    return std::to_wstring(U32Field(descriptor, kIrqNumberOffset));
}

void AppendRange(std::wstring& ranges, const std::wstring& range) {
    if (!ranges.empty()) ranges.push_back(kRangeSeparator);
    ranges += range;
}

MemoryFields SplitMemoryRanges(const std::wstring& ranges) {
    const auto first = ranges.find(kRangeSeparator);
    if (first == std::wstring::npos) return {Upper(ranges), {}};
    const std::wstring rest = ranges.substr(first + 1);
    const auto second = rest.find(kRangeSeparator);
    std::wstring secondText = Upper(rest.substr(0, second));
    if (second != std::wstring::npos) secondText += kMoreRangesText;
    return {Upper(ranges.substr(0, first)), secondText};
}

}  // namespace desk
