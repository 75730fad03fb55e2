// Texts of the Information page computed from the library's records: the
// version, the on-board memory, the cache status and the hardware MAC
// address.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace desk {

// Byte 0 "." byte 1 "." unsigned little-endian 16-bit of bytes 2-3, each
// in decimal: 04 00 D2 00 gives 4.0.210. Missing bytes count as zero.
std::wstring version_text(std::span<const std::uint8_t> version);

// "<2 << (ddr_code & 31)> MB DDR,<qdr_mb> MB QDR" in decimal, computed
// without overflow (code 31 gives 4294967296).
std::wstring on_board_memory_text(std::uint32_t ddr_code, std::uint32_t qdr_mb);

// Words of a cache status code 0-3; "( Unknown )" for any other value.
std::wstring cache_status_text(std::uint32_t code);

// The library's MAC text (up to its first zero byte, at most 12 characters)
// with ":" after the 2nd, 4th, 6th, 8th and 10th character as far as they
// exist: 021122001234 gives 02:11:22:00:12:34.
std::wstring hardware_mac_text(std::span<const char> mac_text);

inline constexpr const wchar_t* kBadMacText = L"Bad Mac Address";
inline constexpr const wchar_t* kLinkUpText = L"UP";
inline constexpr const wchar_t* kLinkDownText = L"DOWN";

}  // namespace desk
