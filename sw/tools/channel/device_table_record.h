// The device table: which device numbers opened, and the current device
// that every long request goes to. Each Session holds one (session.h).
#pragma once

#include <array>

#include "transport_ops.h"

namespace cv {

struct DeviceTable {
    // One slot per device number; kNoHandle where the device did not open.
    std::array<DeviceHandle, kDeviceCount> slots{};
    int count = 0;                      // devices that opened, 0-4
    DeviceHandle current = kNoHandle;   // target of long requests
    bool probed = false;                // a probe has run in this Session
};

}  // namespace cv
