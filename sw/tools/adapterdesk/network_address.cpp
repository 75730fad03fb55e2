/*
 * Checks a twelve-digit network-address setting and writes it as colon-separated byte pairs;
 * anything else yields the shared "Invalid" text.
 */
#include "network_address.h"

#include <algorithm>
#include <array>

namespace desk {

namespace {

constexpr std::size_t kAddressDigits = 12;
constexpr std::size_t kDigitsPerByte = 2;
constexpr std::array<const wchar_t*, 3> kRefusedAddresses = {
    L"ffffffffffff", L"FFFFFFFFFFFF", L"000000000000"};

bool IsHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

}  // namespace

std::wstring FormatNetworkAddress(const std::wstring& value) {
    if (value.size() != kAddressDigits) return kInvalidAddressText;
    // Only these three exact spellings are refused.
    for (const wchar_t* refused : kRefusedAddresses) {
        if (value == refused) return kInvalidAddressText;
    }
    if (!std::all_of(value.begin(), value.end(), IsHexDigit)) return kInvalidAddressText;
    std::wstring text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A colon goes before each even index after 0 (2, 4, 6, 8, 10), so twelve digits become
        // seventeen characters.
        if (i > 0 && i % kDigitsPerByte == 0) text.push_back(L':');
        text.push_back(value[i]);
    }
    return text;
}

}  // namespace desk
