/*
 * Turns raw bytes and codes read from the library into the wide texts of the Information page: a
 * dotted version, a DDR and QDR memory line, a cache status phrase and a colon-separated MAC
 * address.
 */
#include "info_texts.h"

#include <array>

#include "record_fields.h"

namespace desk {

namespace {

constexpr std::size_t kVersionBytes = 4;
constexpr std::uint32_t kDdrShiftMask = 31;
constexpr std::uint64_t kDdrBaseMb = 2;
constexpr std::size_t kMacDigits = 12;

constexpr std::array<const wchar_t*, 4> kCacheStatusTexts = {
    L"Enabled - OK",
    L"Not enabled - OK",
    L"Not enabled - Not OK",
    L"Enabled - Not OK",
};
constexpr const wchar_t* kUnknownCacheText = L"( Unknown )";

}  // namespace

std::wstring version_text(std::span<const std::uint8_t> version) {
    std::array<std::uint8_t, kVersionBytes> b{};
    // At most four bytes are copied and the rest stay zero, so a two-byte span {1, 2} gives 1.2.0.
    for (std::size_t i = 0; i < kVersionBytes && i < version.size(); ++i) b[i] = version[i];
    const unsigned build = static_cast<unsigned>(b[2]) | (static_cast<unsigned>(b[3]) << 8);
    return std::to_wstring(b[0]) + L"." + std::to_wstring(b[1]) + L"." + std::to_wstring(build);
}

std::wstring on_board_memory_text(std::uint32_t ddr_code, std::uint32_t qdr_mb) {
    // The shift runs in 64 bits after masking, so code 33 masks to 1 and gives 4 MB.
    const std::uint64_t ddr_mb = kDdrBaseMb << (ddr_code & kDdrShiftMask);
    return std::to_wstring(ddr_mb) + L" MB DDR," + std::to_wstring(qdr_mb) + L" MB QDR";
}

std::wstring cache_status_text(std::uint32_t code) {
    // The code is checked against the table's four entries before indexing, so 4 or 0xFFFFFFFF
    // gives the unknown text.
    return code < kCacheStatusTexts.size() ? kCacheStatusTexts[code] : kUnknownCacheText;
}

std::wstring hardware_mac_text(std::span<const char> mac_text) {
    std::wstring digits;
    for (std::size_t i = 0; i < mac_text.size() && i < kMacDigits && mac_text[i] != '\0'; ++i) {
        // The byte goes through unsigned char so that 0x80-0xFF widen to those values and not to
        // negative wchar_t values.
        digits.push_back(static_cast<wchar_t>(static_cast<unsigned char>(mac_text[i])));
    }
    return joined_in_pairs(digits);
}

}  // namespace desk
