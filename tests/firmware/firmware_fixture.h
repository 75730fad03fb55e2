// Shared fixture of the firmware tests: a fresh simulated rig per test
// (the default rig unless a test builds its own), the test's own Session
// bound to device 0 (through the hook below), a private working directory, a fixed local time for backup
// names, BASEDIR unset, per-call capture of stdout and stderr, and a hook
// that sees every request before the simulator and may answer it instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console_capture.h"
#include "interceptor_transport.h"
#include "rig.h"
#include "session.h"
#include "sim_image_builder.h"

namespace cv::fwtest {

using testsupport::capture;
using testsupport::Output;

// One request as the hook sees it. Set `answered` (and `reply_value`) to
// reply with status 0 in the simulator's place.
using HookedRequest = testsupport::InterceptedRequest;
using RequestHook = testsupport::Interceptor;

// The fixed local time of backup names: Tue Jan 15 10:20:30 2008.
inline constexpr const char* kFixedStamp = "Tue-Jan-15-10-20-30-2008";
// Device 0 of the default rig: a 10G Fiber board.
inline constexpr const char* kFiberSerial = "MX7A0001";
inline constexpr const char* kFiberImage = "fiber_romimage";
inline constexpr const char* kFiberBackup = "flashbackup_MX7A0001_v3.4.120_Tue-Jan-15-10-20-30-2008";

std::vector<std::uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
void set_environment(const char* name, const char* value);  // nullptr: unset
// Lines of the form "N/9 - label" in a console text, as stage numbers.
std::vector<int> stage_lines(const std::string& out);
// The text with every percent phase ("\r NNN% " ... " - DONE\n") replaced
// by "[progress]\n".
std::string without_percent(const std::string& out);

class FirmwareTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the rig (before anything else in a test) and binds device 0.
    void use_rig(std::unique_ptr<cvsim::Rig> rig);
    // A rig of one board of `board_type` with `serial` and `ports` ports.
    static std::unique_ptr<cvsim::Rig> single_board_rig(std::uint32_t board_type, const std::string& serial,
                                                        int ports);

    cvsim::Rig& rig() { return *rig_; }
    cvsim::Board& board() { return *rig_->board_of_device(0); }
    void arm(const cvsim::FaultPlan& plan) { rig_->arm(plan); }
    void set_hook(RequestHook hook);

    const std::string& work_dir() const { return directory_; }
    std::string in_work_dir(const std::string& name) const;

    // The flash of device 0's board as it is now.
    std::vector<std::uint8_t> flash() const;
    std::vector<std::uint8_t> flash_bytes(std::uint32_t address, std::uint32_t size) const;

    // A ROM image for the board of device 0 with another firmware, other
    // board data and its own reserved area, written as `directory`/`name`.
    cvsim::ImageConfig new_image_config() const;
    std::vector<std::uint8_t> write_image(const std::string& directory, const std::string& name,
                                          const cvsim::ImageConfig& config);

    // Stores sector 62's digest, as the flash holds it now, into its slot:
    // a board changed behind the tools' back verifies again.
    void seal_user_sector();

    // The board came out of a flash operation in a safe state: flash lock
    // released, block protection on, every core online.
    void expect_board_safe();

    // The test's Session: requests pass the hook, then reach the active rig.
    Session session_{testsupport::interceptor_transport()};

private:
    cvsim::Rig* rig_ = nullptr;
    std::string old_directory_;
    std::string directory_;
};

}  // namespace cv::fwtest
