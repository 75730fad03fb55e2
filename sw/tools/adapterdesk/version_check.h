// The rule that compares the board's firmware version with the adapter
// driver's version and the warning line the Information page shows.
#pragma once

#include <string>

namespace desk {

// The driver version up to (not including) its third "."; 4.0.210.5 gives
// 4.0.210. A text with fewer than three dots is returned whole.
std::wstring truncate_driver_version(const std::wstring& driver_version);

// Compares the firmware version with the (truncated) driver version:
// negative when the firmware is older, positive when it is newer, 0 when
// they match. Two texts of three decimal numbers each are compared as
// numbers, field by field (major, minor, build), so 4.0.210 is newer than
// 4.0.99; any other text falls back to an ordinal character comparison.
int compare_firmware_with_driver(const std::wstring& firmware, const std::wstring& driver);

inline constexpr const wchar_t* kUpgradeFirmwareText =
    L"Driver and Firmware Version Do Not Match!! Please Upgrade Firmware.";
inline constexpr const wchar_t* kUpgradeDriverText =
    L"Driver and Firmware Version Do Not Match!! Please Upgrade Driver.";

// The warning line for a comparison result: upgrade the firmware when it is
// older, the driver when the firmware is newer, nothing when they match.
std::wstring version_warning_line(int comparison);

}  // namespace desk
