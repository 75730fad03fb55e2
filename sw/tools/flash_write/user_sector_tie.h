// What ties a copy of sector 62 kept off the board (a journal) to the board
// it belongs to, with data that survives an erased sector 62: the
// board-information record in sector 0, and the MAC addresses the driver
// reports for the board's ports. The driver takes those from the flash when
// it loads and keeps them until it loads again, so they still name the
// board while its sector 62 is erased. The ports are those of the board's
// run of device numbers (board_run.h), never another device because it
// reports an address this board's sector 62 holds: a board may be given the
// address another board's port still reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board_records.h"
#include "user_sector_areas.h"

namespace cv {

struct Session;

// One port of a board as the driver reports it.
struct TiedPort {
    std::int32_t port_number = -1;  // -1: the driver did not say
    MacAddress mac{};
    friend bool operator==(const TiedPort&, const TiedPort&) = default;
};

inline constexpr std::size_t kMaxTiedPorts = 4;

struct BoardTie {
    BoardInfoRecord board_info{};
    // The port the tie was read through first, then the other ports found
    // to be on the same board; empty when the driver reports no address a
    // board can carry.
    std::vector<TiedPort> ports;
};

// An address a board carries: not all zeros and no group address (which
// covers the all-ones of a driver that loaded from an erased sector 62).
bool is_board_mac(const MacAddress& mac);

// Device number of the current device, -1 before any was selected.
int current_device_number(Session& session);

// The current device's port number and MAC address as the driver reports
// them. False when a request fails or the address is no board address.
[[nodiscard]] bool read_current_port(Session& session, TiedPort& port);

// The tie of the current device's board: its board-information record and
// the current device's port first. With `areas` (the sector 62 a journal is
// written for) also the board's other ports: the other open devices of the
// current device's board run, no more than its board type has ports, that
// report a board address and read the same board-information record.
// Without `areas` only the current device's port is taken, which is what a
// journal's tie is compared with. 0, or read_flash's code (9, -1) for a
// board-information record.
[[nodiscard]] std::int32_t read_board_tie(Session& session, const UserSectorBuffers* areas, BoardTie& tie);

// Empty when the journal tie `journal` names the board `board` (read with
// read_board_tie, without areas) beyond doubt: the same board-information
// record, and the board's current port among the journal's ports.
// Otherwise why not, as a clause for the operator.
std::string tie_mismatch(const BoardTie& journal, const BoardTie& board);

// "00:0C:D7:00:10:01".
std::string mac_text(const MacAddress& mac);

}  // namespace cv
