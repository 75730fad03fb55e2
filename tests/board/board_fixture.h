// Fixture of the board tests: a rig of one simulated board on device 0
// (built from a BoardConfig each test may change first), the test's own
// Session bound to it through the rig's transport, and per-call capture of
// standard output and standard error.
#pragma once

#include <gtest/gtest.h>

#include "console_capture.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "rig.h"
#include "session.h"

namespace cv::boardtest {

using testsupport::captured;
using testsupport::Output;

// A "Four 1G" board (type 10) with four MAC slots, chip revision A2, a
// 500 MHz core clock, 150 MHz memory clock, and its data cache disabled.
cvsim::BoardConfig four_port_board();

// The report lines of four_port_board() in the console form.
extern const std::string kFourPortReport;

class BoardTest : public testing::Test {
protected:
    // Builds the rig from `config` (one board, its ports as given), points
    // the test's Session at it and selects device 0; counters start at zero.
    void start(const cvsim::BoardConfig& config);
    // A rig with two boards: `first` on device 0, `second` on device 1.
    void start(const cvsim::BoardConfig& first, const cvsim::BoardConfig& second);
    // A rig without any device.
    void start_without_devices();

    cvsim::Rig& rig() { return *rig_; }
    cvsim::Board& board() { return *rig_->board_of_device(0); }
    void arm(const cvsim::FaultPlan& plan) { rig_->arm(plan); }

    // Writes bytes into the flash behind the tools' back.
    void poke(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    void poke_word(std::uint32_t address, std::uint32_t value) { board().poke_flash_word(address, value); }

    // Test ids of the test requests sent since tracing began, in order.
    std::vector<std::uint32_t> traced_tests(int device = -1) const;

private:
    void activate(const cvsim::RigConfig& config);

    std::unique_ptr<cvsim::Rig> rig_;

protected:
    // The test's Session: no adapter until start() builds the rig.
    Session session_;
};

}  // namespace cv::boardtest
