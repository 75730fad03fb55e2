// Texts and fields of the library's records as the desktop tool reads them:
// bytes widened to window text and back, zero-ended text fields,
// little-endian numbers, trimming and the "N/A" rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace desk {

inline constexpr const wchar_t* kNotAvailable = L"N/A";
inline constexpr const wchar_t* kNullText = L"NULL";

// The library's texts are bytes, the windows' texts wide: one character per
// byte, as the records hold them.
std::wstring widen_bytes(const std::string& text);
// Characters above 0xFF become '?'.
std::string narrow_bytes(const std::wstring& text);

// Bytes up to the first zero byte, at most `width` of them, each byte
// taken as one character. Reads nothing past the span.
std::wstring text_field(std::span<const std::uint8_t> record, std::size_t offset, std::size_t width);

// Unsigned little-endian 32-bit field; 0 when it does not lie in the span.
std::uint32_t u32_field(std::span<const std::uint8_t> record, std::size_t offset);

// Leading and trailing white space removed.
std::wstring trim(const std::wstring& text);

// True when both texts, trimmed, are equal (exact, case-sensitive).
bool same_trimmed(const std::wstring& a, const std::wstring& b);

// "N/A" for an empty text or "NULL", else the text itself.
std::wstring or_not_available(const std::wstring& text);

// The characters in pairs joined by ":", as addresses show their bytes:
// 0a1b2c gives 0a:1b:2c. An odd last character stands alone.
std::wstring joined_in_pairs(const std::wstring& digits);

}  // namespace desk
