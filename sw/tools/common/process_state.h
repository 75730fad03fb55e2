// Everything the shared code keeps for the life of the process, in one
// record: the device table with the current device, the version of the
// image the last image check read, the flash progress record, the sector 62
// flow in progress and the console tool's temperature monitor state. The
// parts are reached through their own modules (device_table.h,
// rom_image.h, flash_progress.h, user_sector_rewrite.h,
// temperature_monitor.h); tests put the whole record back as at process
// start with one call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "progress_record.h"
#include "transport.h"

namespace cv {

struct DeviceTable {
    // One slot per device number; kNoHandle where the device did not open.
    std::array<DeviceHandle, kDeviceCount> slots{};
    int count = 0;                      // devices that opened, 0-4
    DeviceHandle current = kNoHandle;   // target of long requests
    bool probed = false;                // a probe has run in this process
};

// The sector 62 flow in progress, if any: the journal it writes and the
// journals it took over from an interrupted rewrite.
struct UserSectorFlowRecord {
    bool active = false;
    std::string journal;
    std::vector<std::string> taken_over;
};

struct ProcessState {
    DeviceTable devices;
    ProgressRecord progress;
    UserSectorFlowRecord user_sector_flow;
    // The temperature monitor's state between polls; 0 is its start state.
    int temperature_monitor = 0;
};

ProcessState& process_state();

// Every part of the record as at process start, and the channel's last
// system error 0. Device handles are forgotten, not closed. The seams that
// tests install (transport, console input, local time) are theirs to
// remove. Tests only.
void reset_process_state_for_tests();

}  // namespace cv
