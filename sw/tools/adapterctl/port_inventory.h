// The ports the driver opens, grouped by board as the driver's device table
// numbers them (a run of devices from a device reporting port 0, the board
// claim's rule), never by what their flash holds: two boards whose records
// are equal are still two boards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board_records.h"
#include "board_run.h"

namespace cv {
struct Session;
}  // namespace cv

namespace cv::ctl {

struct PortEntry {
    int device = 0;
    std::string device_name;   // CV_NIC, CV_NIC1, ...
    std::string adapter_name;  // as the driver reports it
    int port_number = -1;      // -1: the driver reports none
    MacAddress mac{};          // as the driver reports it
};

struct BoardEntry {
    BoardRun run;              // the devices the driver numbers as this board's ports
    std::vector<PortEntry> ports;
    bool readable = false;     // the records below could be read
    std::string in_use;        // unread: another program holds the board (its claim's refusal)
    BoardInfoRecord board_info{};
    UserAreaRecord user_area{};
    std::uint32_t board_type() const;
    std::string serial() const;
    std::uint32_t firmware_version() const;
    std::uint32_t bootrom_version() const;
    int first_device() const { return ports.front().device; }
};

// Probes once and reads every open port's records, each under its board's
// claim (a board another program holds is waited for once, then left
// unread). Selects devices on the way; the caller binds the one it works
// on afterwards.
std::vector<BoardEntry> board_inventory(Session& session);

// The board a device belongs to, or nullptr.
const BoardEntry* board_of(int device, const std::vector<BoardEntry>& boards);

// The port of a device, or nullptr.
const PortEntry* port_of(int device, const std::vector<BoardEntry>& boards);

// "XX:XX:XX:XX:XX:XX".
std::string mac_colon_text(const MacAddress& mac);

}  // namespace cv::ctl
