// Host and driver coming and going while the programs use them: a host
// that stopped or died gives the request channel's transport-failure
// messages at once (never a hang), a new host is picked up by the running
// driver, and a stopped driver gives the driver-absent messages. Each test
// leaves host and driver running on the rig again.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "driver_runs.h"
#include "platform_output.h"
#include "work_dir.h"

namespace {

namespace fs = std::filesystem;
using cv::e2e::console_text;
using cv::e2e::exit_status;
using simdriver_test::HostProcess;
using simdriver_test::Path;
using simdriver_test::ProcessResult;
using simdriver_test::run_tool;

using namespace std::chrono_literals;

constexpr DWORD kErrorDeviceNotConnected = 1167;
constexpr std::uint32_t kChipRevisionB0 = 3;

const std::vector<std::string> kLinkTestArgs = {"-i", "CV_NIC", "-S"};
const std::string kLinkPassed = "LINK TEST:                     PASSED\n";

// The port-number query of the selection fails in transport with error
// 1167 (the device is not connected), and the selection gives up.
const std::string kHostGoneOut = "IO CONTROL FAILED = 0x48f \n";
const std::string kHostGoneErr = "Interface 'CV_NIC' is not valid\n";

// No device path opens: the probe, then the selection's second probe.
const std::string kNoDriverOut =
    "Could not find CORVEL_NIC Driver = 2 \n"
    "Could not find CORVEL_NIC Driver = 2 \n";
const std::string kNoDriverErr =
    "Device not found. Make sure driver is loaded. Exiting.\n"
    "Interface 'CV_NIC' is not valid\n";

class Lifecycle : public testing::Test {
protected:
    void SetUp() override { dir_ = cv::e2e::fresh_test_dir(); }

    // Whatever a test did, host and driver serve the rig again afterwards
    // (the host first: the driver asks it for the devices when it starts).
    void TearDown() override {
        if (run_tool("simhost", {"--status"}, Path::kDriver, dir_).status != 0) {
            HostProcess host(dir_ / "restored_host.log");
            EXPECT_TRUE(host.Serving());
        }
        if (!simdriver_test::driver_running()) {
            simdriver_test::service_control({"start", "cvsimdrv"});
            EXPECT_TRUE(simdriver_test::wait_for_driver_state("RUNNING"));
        }
    }

    ProcessResult run_link_test() { return run_tool("adaptertest", kLinkTestArgs, Path::kDriver, dir_); }

    void expect_link_test_passes() {
        const ProcessResult r = run_link_test();
        EXPECT_NE(r.out.find(console_text(kLinkPassed)), std::string::npos) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, exit_status(0));
    }

    void expect_host_gone() {
        const ProcessResult r = run_link_test();
        EXPECT_EQ(r.out, console_text(kHostGoneOut));
        EXPECT_EQ(r.err, console_text(kHostGoneErr));
        EXPECT_EQ(r.status, exit_status(-1));
    }

    fs::path dir_;
};

TEST_F(Lifecycle, HostStoppedGivesTransportFailuresAndANewHostIsPickedUp) {
    ASSERT_TRUE(simdriver_test::stop_host());
    expect_host_gone();

    HostProcess host(dir_ / "host.log");
    ASSERT_TRUE(host.Serving());
    expect_link_test_passes();
}

TEST_F(Lifecycle, HostKilledGivesTransportFailures) {
    ASSERT_TRUE(simdriver_test::stop_host());
    {
        HostProcess host(dir_ / "host.log");
        ASSERT_TRUE(host.Serving());
        expect_link_test_passes();
        host.Kill();
    }
    expect_host_gone();

    HostProcess host(dir_ / "host_again.log");
    ASSERT_TRUE(host.Serving());
    expect_link_test_passes();
}

// Requests sent one after the other on one open device until one fails.
struct Sender {
    HANDLE device = INVALID_HANDLE_VALUE;
    std::atomic<int> answered{0};
    std::atomic<bool> done{false};
    DWORD failure = 0;  // the error of the request that failed, or 0xBAD for a wrong value

    void run() {
        for (;;) {
            std::uint32_t value = 0;
            const DWORD error = simdriver_test::read_chip_revision(device, &value);
            if (error != 0 || value != kChipRevisionB0) {
                failure = error != 0 ? error : 0xBAD;
                break;
            }
            ++answered;
        }
        done = true;
    }
};

TEST_F(Lifecycle, HostKilledWhileAProgramSendsFailsItsNextRequestAtOnce) {
    ASSERT_TRUE(simdriver_test::stop_host());
    HostProcess host(dir_ / "host.log");
    ASSERT_TRUE(host.Serving());
    auto sender = std::make_shared<Sender>();
    sender->device = simdriver_test::open_device(0);
    ASSERT_NE(sender->device, INVALID_HANDLE_VALUE);
    std::thread([sender] { sender->run(); }).detach();
    ASSERT_TRUE(simdriver_test::poll_until([&] { return sender->answered >= 50 || sender->done; }, 60s));
    ASSERT_FALSE(sender->done) << "failed with " << sender->failure << " before the host was killed";

    host.Kill();
    ASSERT_TRUE(simdriver_test::poll_until([&] { return bool(sender->done); }, 30s)) << "a request hangs";
    EXPECT_EQ(sender->failure, kErrorDeviceNotConnected);

    // The same open handle reaches a new host.
    HostProcess again(dir_ / "host_again.log");
    ASSERT_TRUE(again.Serving());
    std::uint32_t value = 0;
    EXPECT_EQ(simdriver_test::read_chip_revision(sender->device, &value), 0u);
    EXPECT_EQ(value, kChipRevisionB0);
    CloseHandle(sender->device);
}

TEST_F(Lifecycle, DriverStoppedGivesDriverAbsentMessages) {
    simdriver_test::service_control({"stop", "cvsimdrv"});
    ASSERT_TRUE(simdriver_test::wait_for_driver_state("STOPPED"));
    const ProcessResult r = run_link_test();
    EXPECT_EQ(r.out, console_text(kNoDriverOut));
    EXPECT_EQ(r.err, console_text(kNoDriverErr));
    EXPECT_EQ(r.status, exit_status(-1));

    simdriver_test::service_control({"start", "cvsimdrv"});
    ASSERT_TRUE(simdriver_test::wait_for_driver_state("RUNNING"));
    expect_link_test_passes();
}

TEST_F(Lifecycle, DriverDoesNotStartWithoutAHost) {
    simdriver_test::service_control({"stop", "cvsimdrv"});
    ASSERT_TRUE(simdriver_test::wait_for_driver_state("STOPPED"));
    ASSERT_TRUE(simdriver_test::stop_host());
    simdriver_test::service_control({"start", "cvsimdrv"});
    EXPECT_TRUE(simdriver_test::wait_for_driver_state("STOPPED"));
    const ProcessResult r = run_link_test();
    EXPECT_EQ(r.out, console_text(kNoDriverOut));
}

}  // namespace
