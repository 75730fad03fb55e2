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
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "transport.h"

namespace cv {

struct DeviceTable {
    // One slot per device number; kNoHandle where the device did not open.
    std::array<DeviceHandle, kDeviceCount> slots{};
    int count = 0;                      // devices that opened, 0-4
    DeviceHandle current = kNoHandle;   // target of long requests
    bool probed = false;                // a probe has run in this process
};

struct ProgressEvent;  // flash_progress.h

// {stage, percent}: one writer thread, one polling reader; each field is an
// independent aligned 32-bit value, so relaxed atomics suffice.
struct ProgressRecord {
    std::atomic<std::int32_t> stage{0};
    std::atomic<std::int32_t> percent{0};
    // The percent most recently printed, shared by every phase; writer only.
    std::int32_t last_shown = 0;
    // Who hears of stages and percents as they are stored (flash_progress.h);
    // called on the writer's thread; the percent it heard last in this
    // stage (-1: none yet).
    std::function<void(const ProgressEvent&)> listener;
    std::int32_t last_heard = -1;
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
