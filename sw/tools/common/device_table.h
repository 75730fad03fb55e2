// The process-wide device table: which device numbers opened, and the
// current device that every long request goes to.
#pragma once

#include <array>

#include "transport.h"

namespace cv {

struct DeviceTable {
    // One slot per device number; kNoHandle where the device did not open.
    std::array<DeviceHandle, kDeviceCount> slots{};
    int count = 0;                      // devices that opened, 0-4
    DeviceHandle current = kNoHandle;   // target of long requests
    bool probed = false;                // a probe has run in this process
};

DeviceTable& device_table();

// True when device number `device_number` (0-3) opened in the last probe.
bool device_is_open(int device_number);

// Forgets every handle without closing it and clears the probed flag, as at
// process start. Tests only.
void reset_device_table_for_tests();

}  // namespace cv
