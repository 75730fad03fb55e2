// Why the probe found no board: no adapter (the driver answers that no
// device is there), or a driver that cannot be reached (any other answer,
// e.g. the simulator's rig that could not be loaded).
#pragma once

#include <vector>

#include "port_inventory.h"

namespace cv::ctl {

// True when `boards` (just taken through `session`) is empty because the
// driver could not be reached rather than for want of an adapter.
bool driver_unreachable(const Session& session, const std::vector<BoardEntry>& boards);

}  // namespace cv::ctl
