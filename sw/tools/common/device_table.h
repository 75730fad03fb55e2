// The process-wide device table (process_state.h): which device numbers
// opened, and the current device that every long request goes to.
#pragma once

#include "process_state.h"

namespace cv {

DeviceTable& device_table();

// True when device number `device_number` (0-3) opened in the last probe.
bool device_is_open(int device_number);

// Device number of the current device, or -1 when none is current.
int current_device();

}  // namespace cv
