/*
 * Converts between the library's byte texts and window text, and reads zero-ended text fields and
 * little-endian numbers out of record spans.
 */
#include "record_fields.h"

namespace desk {

namespace {
constexpr wchar_t kByteMax = 0xFF;
constexpr const wchar_t* kWhiteSpace = L" \t\r\n\v\f";
constexpr std::size_t kDigitsPerByte = 2;
}  // namespace

std::wstring widen_bytes(const std::string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    // Going through unsigned char maps bytes 0x80 to 0xFF onto the same character codes instead of
    // sign-extending them.
    for (char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

std::string narrow_bytes(const std::wstring& text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text) narrow.push_back(c <= kByteMax ? static_cast<char>(c) : '?');
    return narrow;
}

std::wstring text_field(std::span<const std::uint8_t> record, std::size_t offset, std::size_t width) {
    std::wstring text;
    // The loop stops at a zero byte, after width characters or at the span's end; an offset past
    // the end gives an empty text.
    for (std::size_t i = offset; i < record.size() && i - offset < width; ++i) {
        if (record[i] == 0) break;
        text.push_back(static_cast<wchar_t>(record[i]));
    }
    return text;
}

std::uint32_t u32_field(std::span<const std::uint8_t> record, std::size_t offset) {
    // Testing offset > size first keeps size - offset from wrapping around.
    if (offset > record.size() || record.size() - offset < 4) return 0;
    std::uint32_t value = 0;
    // The byte at offset + 3 ends up most significant: bytes 01 02 03 04 give 0x04030201.
    for (int i = 3; i >= 0; --i) value = (value << 8) | record[offset + static_cast<std::size_t>(i)];
    return value;
}

std::wstring trim(const std::wstring& text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::wstring::npos) return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

bool same_trimmed(const std::wstring& a, const std::wstring& b) { return trim(a) == trim(b); }

std::wstring or_not_available(const std::wstring& text) {
    // Only the exact text "NULL" counts; surrounding spaces or another case pass through
    // unchanged.
    return (text.empty() || text == kNullText) ? std::wstring(kNotAvailable) : text;
}

std::wstring joined_in_pairs(const std::wstring& digits) {
    std::wstring text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A colon goes before every even index after the first: "0a1b2" gives "0a:1b:2".
        if (i > 0 && i % kDigitsPerByte == 0) text.push_back(L':');
        text.push_back(digits[i]);
    }
    return text;
}

}  // namespace desk
