// Programming a port's MAC address into its slot in the user area (flash
// sector 62): the text is parsed and checked, the three areas of the sector
// are read, the slot changed, the sector erased and written back, the slot
// read back and the sector's digest refreshed.
#pragma once

#include <cstdint>

#include "board_records.h"

namespace cv {

struct Session;

inline constexpr std::size_t kMacTextLength = 12;

// Selects adapter `index` (the device number) and reads its port number
// into `port_number` (0 when the index names no open device). When the first flash
// words read erased, asks "Do you want to proceed (Y/N): " on the console.
// 0; 12 (lock or read failure); 18 (declined, or no console); 23.
[[nodiscard]] std::int32_t check_flash_before_write(Session& session, std::int32_t index, int& port_number);

// Twelve hexadecimal digits into six bytes, first byte first. 0, or -1
// after its message.
[[nodiscard]] std::int32_t parse_mac_text(Session& session, const char* text, MacAddress& mac);

// False for a group address (bit 0 of the first byte) and for all zeros.
bool validate_mac(const MacAddress& mac);

// Writes `mac` into the slot of `port_number` (0-127), after recording the
// change in the board's MAC journal (mac_journal.h), and ends by reading
// sector 62 back against what was written and checking its digest. 0, or a
// result code: -1, 7, 9, 12, 13, 14, 16, 21, 24 or 31. 16 before anything
// is erased when the sector 62 journal or the MAC journal cannot be written
// or an unfinished earlier rewrite of sector 62 has no journal beyond
// doubt; 14 also when the write protection cannot be removed or the sector
// does not read back as written; 13 when its digest does not match.
[[nodiscard]] std::int32_t write_mac_slot(Session& session, const MacAddress& mac, int port_number);

// parse_mac_text, write_mac_slot and the outcome line.
[[nodiscard]] std::int32_t set_mac_address(Session& session, const char* text, int port_number);

// The SetMacAddr flow for adapter `index`: 0, -1 (null text, no adapter,
// failed check) or set_mac_address's result.
[[nodiscard]] std::int32_t set_mac_addr(Session& session, std::int32_t index, const char* text);

}  // namespace cv
