// Shared fixture of the flash tests: a fresh default rig per test (device 0
// is a one-port board whose flash verifies cleanly), a Session of the test's
// own bound to it, a private working directory, per-call capture of stdout and stderr,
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

#include "interceptor_transport.h"
#include "rig.h"
#include "session.h"

namespace cv::flashtest {

using testsupport::capture;
using testsupport::Output;

// A register read answered by the hook instead of the simulator: return
// true and set `value` to answer it (status 0).
using RegisterReadHook = std::function<bool(std::uint32_t address, std::uint32_t& value)>;
// Sees every register write before the simulator does.
using RegisterWriteHook = std::function<void(std::uint32_t address, std::uint32_t value)>;

// Two 10G Fiber boards of one model, whose board-information records are
// the same: MX7A0001 (port 0, 00:0C:D7:00:10:01) on device 0 and MX7A0002
// (port 0, 00:0C:D7:00:30:01) on device 2; device 1 is absent.
std::unique_ptr<cvsim::Rig> two_fiber_rig();
inline constexpr int kSecondFiberDevice = 2;

// Slot 62 of a sector 62 image (64 KiB from 0x3E0000) set to the sector's
// own digest, as every finished rewrite of the sector leaves it.
void seal_user_sector_image(std::vector<std::uint8_t>& sector);
// The same on a board's flash, after a test changed sector 62 behind the
// flows' back (a flow refuses a sector 62 that does not match its digest).
void seal_user_sector(cvsim::Board& board);

// How a working directory cannot take a file: removed after entering it
// (which stops root too), or without write permission (not for root).
enum class Unwritable { removed, read_only };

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

    // Sector 62 of `board` erased, as a rewrite cut right after its erase leaves it.
    static void erase_user_sector(cvsim::Board& board);

    // The test's directory, and a subdirectory of it made the working
    // directory in the way `how` says; false when that cannot be had here
    // (the test should skip).
    const std::filesystem::path& test_directory() const { return directory_; }
    bool enter_unwritable_directory(Unwritable how);

    // The test's Session: over the simulated transport with the hooks in
    // front of it, device 0 selected.
    Session session_{testsupport::interceptor_transport()};

private:
    // Register writes go past the write hook; register reads the read hook
    // answers do not reach the simulator.
    void intercept(testsupport::InterceptedRequest& request);

    RegisterReadHook read_hook_;
    RegisterWriteHook write_hook_;
    cvsim::Rig* rig_ = nullptr;
    std::filesystem::path old_directory_;
    std::filesystem::path directory_;
};

}  // namespace cv::flashtest
