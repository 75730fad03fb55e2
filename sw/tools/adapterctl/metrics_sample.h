// One look at every board for the metrics command: each board read once
// under its claim (its whole flash checked against its digest table, its
// temperature sensor, its running firmware), then each port's link. A board
// another program holds is only marked busy: nothing is sent to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "port_inventory.h"

namespace cv {
struct Session;
}  // namespace cv

namespace cv::ctl {

// The temperature's class against the board type's thresholds, as the
// console test tool's monitor names them (lower case), or "unknown" when
// the sensor could not be read or the board type has no thresholds.
inline constexpr const char* kTemperatureStates[] = {"normal", "alarm", "shutdown", "unknown"};

struct PortSample {
    PortEntry port;
    std::optional<bool> link_up;  // empty: not asked (board busy)
};

struct BoardSample {
    const BoardEntry* board = nullptr;
    bool busy = false;                      // another program holds it
    std::string holder;                     // its claim's refusal when busy
    std::optional<std::int32_t> temperature_c;
    std::string temperature_state = "unknown";
    std::string running_firmware;           // "" when it could not be read
    bool verified = false;                  // the flash was read and checked in this run
    std::int32_t verify_result = 0;         // 0, 13 (bad sectors) or the read's code
    std::vector<int> bad_sectors;
    std::int64_t verify_time = 0;           // seconds since 1970 when it was read
    std::vector<PortSample> ports;
};

// Samples every board of the inventory (boards are bound in turn; the
// caller binds what it needs afterwards).
std::vector<BoardSample> sample_boards(Session& session, const std::vector<BoardEntry>& boards);

// The temperature's state for a board type: "normal", "alarm", "shutdown",
// or "unknown" when the type has no thresholds.
std::string temperature_state_of(std::uint32_t board_type, std::int32_t temperature_c);

}  // namespace cv::ctl
