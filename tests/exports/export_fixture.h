// Fixture of the in-process export tests: a simulated rig (the default one
// unless a test passes its own config: device 0 a 10G Fiber board, devices 1
// and 2 the ports of a Twin 1G board), the channel on a transport that
// counts every open and every request before the simulator answers it, a
// Session of the test's own over that transport lent to the exports, a
// console without input, and a working directory of its own.
#pragma once

#include <gtest/gtest.h>

#include "console_capture.h"
#include "interceptor_transport.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rig.h"
#include "session.h"

namespace cv::exporttest {

using testsupport::captured;
using testsupport::Output;

using testsupport::TransportCounts;

class ExportTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the rig and the Session (lent to the exports); the device
    // table is left unprobed.
    void start(const cvsim::RigConfig& config);
    void start_without_devices() { start(cvsim::RigConfig{}); }

    cvsim::Rig& rig() { return *rig_; }
    cvsim::Board& board_of(int device) { return *rig_->board_of_device(device); }
    // The Session the exports work in.
    Session& session() { return *session_; }

    TransportCounts counts() const;
    void reset_counts();

    // The device the long requests go to now, or -1 when none.
    int current_device() const;

    // The whole flash of the board behind `device`.
    std::vector<std::uint8_t> flash_of(int device);

    // The working directory of the test.
    const std::filesystem::path& work_dir() const { return work_dir_; }

    // Writes a ROM image built from `config` to `directory`/`name`.
    static void write_image(const cvsim::ImageConfig& config, const std::filesystem::path& directory,
                            const std::string& name);

private:
    std::optional<Session> session_;
    cvsim::Rig* rig_ = nullptr;
    std::filesystem::path old_dir_;
    std::filesystem::path work_dir_;
};

// The built-in rig's config with every flash kept in memory.
cvsim::RigConfig in_memory_default_config();

// Rigs with gaps in the device numbers, flash in memory: a 10G Fiber board
// (MX7A0001) on device 0 and a 10G Cable board (CK5A0023) on device 2; or
// the Cable board alone on device 3.
cvsim::RigConfig in_memory_gap_config();
cvsim::RigConfig in_memory_device3_config();

}  // namespace cv::exporttest
