// Texts of the facts the system gives about a port: its network address,
// its memory ranges and its interrupt number.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace desk {

inline constexpr const wchar_t* kInvalidAddressText = L"Invalid";

// "Invalid" unless `value` is exactly twelve hexadecimal digits and not
// "ffffffffffff", "FFFFFFFFFFFF" or "000000000000"; otherwise the digits in
// pairs joined by ":", case kept: 0a1b2c3d4e5f gives 0a:1b:2c:3d:4e:5f.
std::wstring format_network_address(const std::wstring& value);

// "<base>-<end>" of a memory descriptor: the low 32 bits of the allocated
// base (offset 8) and end (offset 16) in lower-case hexadecimal without
// leading zeros. Empty for data too short to hold both.
std::wstring memory_range_text(std::span<const std::uint8_t> descriptor);

// The allocated interrupt number (offset 12) of an interrupt descriptor in
// decimal; empty for data too short to hold it.
std::wstring interrupt_text(std::span<const std::uint8_t> descriptor);

// Appends `range` to the newline-separated list `ranges`.
void append_range(std::wstring& ranges, const std::wstring& range);

struct MemoryFields {
    std::wstring first;   // field 1061
    std::wstring second;  // field 1063
};

// Splits the range list at its first newline, both parts in upper case.
// A list of more than two ranges shows its second range and " ..." after
// it, so the one-line field never receives a newline.
MemoryFields split_memory_ranges(const std::wstring& ranges);

}  // namespace desk
