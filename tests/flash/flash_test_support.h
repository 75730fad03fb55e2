// Shared fixture of the flash tests: a fresh default rig per test (device 0
// is a one-port board whose flash verifies cleanly), the channel bound to
// it, a private working directory, per-call capture of stdout and stderr,
// and a transport hook that can answer chosen requests in the simulator's
// place (a ROM controller that never finishes, a lock that another agent
// takes at a chosen moment).
#pragma once

#include <gtest/gtest.h>

#include "console_capture.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rig.h"

namespace cv::flashtest {

using testsupport::capture;
using testsupport::Output;

// A register read answered by the hook instead of the simulator: return
// true and set `value` to answer it (status 0).
using RegisterReadHook = std::function<bool(std::uint32_t address, std::uint32_t& value)>;
// Sees every register write before the simulator does.
using RegisterWriteHook = std::function<void(std::uint32_t address, std::uint32_t value)>;

class FlashTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    cvsim::Rig& rig() { return *rig_; }
    // Replaces the rig (several boards, gaps in the device numbers, ...),
    // probes again and selects device 0.
    void use_rig(std::unique_ptr<cvsim::Rig> rig);
    cvsim::Board& board() { return *rig_->board_of_device(0); }
    void arm(const cvsim::FaultPlan& plan) { rig_->arm(plan); }

    void set_read_hook(RegisterReadHook hook);
    void set_write_hook(RegisterWriteHook hook);
    // ROM controller whose done bit never comes while `dead` says so for the
    // instruction code written last.
    void kill_controller_for(std::function<bool(std::uint32_t instruction)> dead);

    // Flash bytes [address, address + size) as they are now.
    std::vector<std::uint8_t> flash_bytes(std::uint32_t address, std::uint32_t size);

private:
    cvsim::Rig* rig_ = nullptr;
    std::filesystem::path old_directory_;
    std::filesystem::path directory_;
};

}  // namespace cv::flashtest
