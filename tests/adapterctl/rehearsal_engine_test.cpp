// The rehearsal engine in-process on the built-in rig: the flow runs on the
// clone (the real flash stays as it was), the clone carries the real
// board's identity and ports, and the caller's Session (its device,
// progress and transport) and the working directory stay as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "adapter_selection.h"
#include "device_table.h"
#include "flash_layout.h"
#include "flash_progress.h"
#include "flash_read.h"
#include "flash_word_write.h"
#include "session.h"
#include "rehearsal.h"
#include "request_block.h"
#include "request_channel.h"
#include "rig.h"
#include "transport.h"
#include "transport_sim.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

constexpr int kTwinFirstDevice = 1;   // the Twin 1G board: devices 1 and 2
constexpr std::uint32_t kWordInSector9 = 9 * kSectorSize + 0x40;

class RehearsalEngineTest : public testing::Test {
protected:
    void SetUp() override {
        cvsim::set_active_rig_for_tests(cvsim::make_default_rig());
        testing::internal::CaptureStdout();
        const int probed = probe_devices(session_);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(probed, 0);
    }
    void TearDown() override { cvsim::set_active_rig_for_tests(nullptr); }

    std::vector<std::uint8_t> real_flash(int device) {
        const std::uint8_t* data = cvsim::active_rig().board_of_device(device)->flash_data();
        return {data, data + kFlashSize};
    }

    // The simulator on every platform (Windows would choose the driver).
    Session session_{sim_transport()};
};

// Writes one word into sector 9 of the bound board (erased words only take
// a write, so the word is cleared bit by bit into 0).
std::int32_t write_word_in_sector9(Session& session) {
    if (bind_exact_adapter(session, kTwinFirstDevice) != 0) return -1;
    return write_flash_word(session, kWordInSector9, 0);
}

TEST_F(RehearsalEngineTest, TheFlowChangesTheCloneOnly) {
    const std::vector<std::uint8_t> before = real_flash(kTwinFirstDevice);
    RehearsalRequest request;
    request.devices = {kTwinFirstDevice, 2};
    request.flow = write_word_in_sector9;
    const RehearsalReport report = rehearse(session_, request);
    ASSERT_TRUE(report.ran) << report.setup_error;
    EXPECT_EQ(report.result, 0);
    EXPECT_EQ(report.changed_sectors, std::vector<int>{9});
    EXPECT_TRUE(report.identity_kept());
    EXPECT_TRUE(report.files_written.empty());
    EXPECT_EQ(real_flash(kTwinFirstDevice), before);
}

TEST_F(RehearsalEngineTest, TheCloneAnswersWithTheRealPortsIdentity) {
    std::uint8_t real_mac[6] = {};
    ASSERT_EQ(query_mac_address(session_, 2, real_mac), 0);
    const std::int32_t real_port = query_port_number(session_, 2);
    std::uint8_t clone_mac[6] = {};
    std::int32_t clone_port = -1;
    bool device_zero_absent = false;
    RehearsalRequest request;
    request.devices = {2, kTwinFirstDevice};
    request.flow = [&](Session& session) {
        static_cast<void>(query_mac_address(session, 2, clone_mac));
        clone_port = query_port_number(session, 2);
        probe_once(session);
        device_zero_absent = !device_is_open(session, 0);  // the other board is not in the clone
        return 0;
    };
    const RehearsalReport report = rehearse(session_, request);
    ASSERT_TRUE(report.ran);
    EXPECT_EQ(std::memcmp(clone_mac, real_mac, 6), 0);
    EXPECT_EQ(clone_port, real_port);
    EXPECT_TRUE(device_zero_absent);
}

TEST_F(RehearsalEngineTest, CallersSessionAndDirectoryStayAsTheyWere) {
    ASSERT_EQ(select_adapter(session_, 2), 0);
    session_.progress.published.store({4, 37});
    const DeviceHandle current = session_.devices.current;
    const Transport transport = session_.transport;
    const fs::path directory = fs::current_path();
    fs::path flow_directory;

    RehearsalRequest request;
    request.devices = {kTwinFirstDevice};
    request.flow = [&](Session& session) {
        flow_directory = session.folder;
        begin_stage(session, UpdateStage::finished);
        return write_word_in_sector9(session);
    };
    testing::internal::CaptureStdout();
    const RehearsalReport report = rehearse(session_, request);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(report.ran);
    EXPECT_EQ(report.stages, std::vector<std::string>{"9/9 - Finished"});
    EXPECT_EQ(printed, "") << "the flow's console lines are the rehearsal's";
    EXPECT_NE(flow_directory, directory);
    EXPECT_EQ(fs::current_path(), directory);
    EXPECT_FALSE(fs::exists(flow_directory)) << "the rehearsal's directory is removed";
    EXPECT_EQ(session_.devices.current, current);
    EXPECT_EQ(flash_progress(session_).stage, 4);
    EXPECT_EQ(flash_progress(session_).percent, 37);
    EXPECT_EQ(session_.transport, transport);
}

TEST_F(RehearsalEngineTest, NoDeviceOrUnreadableFlashIsNoRehearsal) {
    RehearsalRequest request;
    request.flow = [](Session&) { return 0; };
    EXPECT_FALSE(rehearse(session_, request).ran);
    request.devices = {3};  // not in the built-in rig
    const RehearsalReport report = rehearse(session_, request);
    EXPECT_FALSE(report.ran);
    EXPECT_FALSE(report.setup_error.empty());
}

}  // namespace
}  // namespace cv
