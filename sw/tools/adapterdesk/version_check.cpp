/*
 * Decides whether the board's firmware matches the driver version. The driver version is first cut
 * to three fields. Both texts are compared numerically when each parses as three decimal numbers,
 * and by character codes otherwise. The sign of the result picks the warning line.
 */
#include "version_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace desk {

namespace {

constexpr int kDotsKept = 3;
constexpr std::size_t kVersionFields = 3;
constexpr std::uint64_t kFieldLimit = 0xFFFFFFFFull;

using VersionFields = std::array<std::uint64_t, kVersionFields>;

// Three non-empty runs of decimal digits joined by "."; nothing else.
std::optional<VersionFields> parse_three_numbers(const std::wstring& text) {
    VersionFields fields{};
    std::size_t field = 0;
    bool digit_seen = false;
    for (wchar_t c : text) {
        if (c == L'.') {
            if (!digit_seen || ++field >= kVersionFields) return std::nullopt;
            digit_seen = false;
        } else if (c >= L'0' && c <= L'9') {
            fields[field] = fields[field] * 10 + static_cast<std::uint64_t>(c - L'0');
            // Checked after every digit, so a field never exceeds 0xFFFFFFFF before the next
            // multiply and the 64-bit value cannot overflow; a longer number rejects the text.
            if (fields[field] > kFieldLimit) return std::nullopt;
            digit_seen = true;
        } else {
            return std::nullopt;
        }
    }
    // Rejects a trailing dot or fewer than three fields, such as "4.0." or "4.0".
    if (!digit_seen || field != kVersionFields - 1) return std::nullopt;
    return fields;
}

int sign(int value) { return (value > 0) - (value < 0); }

// Ordinal comparison of the character codes, as a wide-string compare does.
int compare_ordinal(const std::wstring& a, const std::wstring& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<std::uint32_t>(a[i]);
        const auto cb = static_cast<std::uint32_t>(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // With one text a prefix of the other, the shorter is the smaller, so "4.0" sorts before
    // "4.0.1".
    return sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

}  // namespace

std::wstring truncate_driver_version(const std::wstring& driver_version) {
    int dots = 0;
    for (std::size_t i = 0; i < driver_version.size(); ++i) {
        if (driver_version[i] == L'.' && ++dots == kDotsKept) return driver_version.substr(0, i);
    }
    return driver_version;
}

int compare_firmware_with_driver(const std::wstring& firmware, const std::wstring& driver) {
    const auto fw = parse_three_numbers(firmware);
    const auto drv = parse_three_numbers(driver);
    // Unparsable texts compare raw characters: "4.0.99" against "4.0.210b" meets '9' against '2'
    // and calls the firmware newer.
    if (!fw || !drv) return compare_ordinal(firmware, driver);
    for (std::size_t i = 0; i < kVersionFields; ++i) {
        if ((*fw)[i] != (*drv)[i]) return (*fw)[i] < (*drv)[i] ? -1 : 1;
    }
    return 0;
}

std::wstring version_warning_line(int comparison) {
    if (comparison < 0) return kUpgradeFirmwareText;
    if (comparison > 0) return kUpgradeDriverText;
    return {};
}

}  // namespace desk
