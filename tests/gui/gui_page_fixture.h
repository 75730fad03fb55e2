// Shared ground of the page GUI tests: one rig for the program (the default
// boards, with two hardware tests failing on the first Twin 1G port), the
// names the rig gives its boards and ports, and small helpers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui_harness.h"

namespace pages {

inline const std::wstring kFiberBoard = L"Board#MX7A0001";
inline const std::wstring kFiberPort = L"Corvel 10G Fiber Network Adapter";
inline const std::wstring kTwinBoard = L"Board#MT8B0002";
inline const std::wstring kTwinPort0 = L"Corvel Twin 1G Network Adapter";
inline const std::wstring kTwinPort1 = L"Corvel Twin 1G Network Adapter #2";
inline constexpr int kInfoTab = 0;
inline constexpr int kDiagTab = 1;
inline constexpr int kFlashTab = 2;

// Test ids that fail on device 1 (the first Twin 1G port).
inline constexpr std::uint32_t kFailingTests[] = {11, 13};

// Creates the rig once per program and points the library at it; returns
// its directory.
std::string UsePagesRig();

// The whole flash file of a board of the rig ("fiber.flash", "twin.flash").
std::vector<std::uint8_t> ReadFlashFile(const std::string& rigDir, const std::string& file);

// The firmware version the user area of a flash file holds, as "3.4.120".
std::wstring FirmwareVersionText(const std::string& rigDir, const std::string& file);

// Saves a screenshot as <screenshots>/<name>.bmp.
void Screenshot(const std::string& name);

// The visible restart prompt of this process, or null (no waiting).
HWND RebootPrompt();

}  // namespace pages
