// Readers built on the board records: the card-type check, the board
// report (in the library's and the console tool's forms), the short
// summary printed by the firmware update, and the two version queries.
// All work on the current device.
#pragma once

#include <cstdint>
#include <span>

#include "board_records.h"

namespace cv {

struct Session;

// The board report waits this long between its two counter readings.
inline constexpr std::uint32_t kCoreClockWaitMs = 2000;
inline constexpr std::uint32_t kCountsPerMhz = kCoreClockWaitMs * 1000;  // counts in the wait per MHz

// Port count of the card (1-4) from its board-information record, or -1
// after the reason on standard error.
[[nodiscard]] std::int32_t get_port_count(Session& session);

// Board report, adapterlib form: prints the report without the cache
// lines, fills `summary`, and goes on whatever the register requests
// return. 0, or -1 when a record cannot be read from flash.
[[nodiscard]] std::int32_t print_board_report(Session& session, std::span<std::uint8_t, kBoardInfoSize> board_info,
                                              std::span<std::uint8_t, kBoardSummarySize> summary);

// Board report, adaptertest form: prints the report with the two cache
// lines and ends it at once with -1 at the first failed register request.
[[nodiscard]] std::int32_t print_board_report(Session& session, std::span<std::uint8_t, kBoardInfoSize> board_info);

// Short summary of a user-area record held in memory: board type (read
// from flash), firmware version, MAC addresses and serial number.
// 0; 31 when the board type cannot be read; 12 when the port count cannot.
[[nodiscard]] std::int32_t print_board_summary(Session& session, std::span<const std::uint8_t, kUserAreaSize> user_area);

// Firmware version stored in the user area, printed and handed back as its
// little-endian version word (all ones handed back as 0). 0, or the flash
// read's code (9 or -1).
[[nodiscard]] std::int32_t get_board_firmware_version(Session& session, std::uint32_t& version);

// Boot-ROM version stored in the user area, printed and handed back
// unchanged. 0, or the flash read's code (9 or -1).
[[nodiscard]] std::int32_t get_board_bios_version(Session& session, std::uint32_t& version);

}  // namespace cv
