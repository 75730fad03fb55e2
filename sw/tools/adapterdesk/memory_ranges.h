// Memory and interrupt resources of a port: the texts built from the
// configuration manager's resource descriptors and their split over the
// Information page's two memory fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace desk {

// "<base>-<end>" of a memory descriptor: the low 32 bits of the allocated
// base (offset 8) and end (offset 16) in lower-case hexadecimal without
// leading zeros. Empty for data too short to hold both.
std::wstring MemoryRangeText(std::span<const std::uint8_t> descriptor);

// The allocated interrupt number (offset 12) of an interrupt descriptor in
// decimal; empty for data too short to hold it.
std::wstring InterruptText(std::span<const std::uint8_t> descriptor);

// Appends `range` to the newline-separated list `ranges`.
void AppendRange(std::wstring& ranges, const std::wstring& range);

struct MemoryFields {
    std::wstring first;   // field 1061
    std::wstring second;  // field 1063
};

// Splits the range list at its first newline, both parts in upper case.
// A list of more than two ranges shows its second range and " ..." after
// it, so the one-line field never receives a newline.
MemoryFields SplitMemoryRanges(const std::wstring& ranges);

}  // namespace desk
