// Transport choice and, on Windows, the driver binding with no driver
// installed (the state of every test machine).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "adapter_selection.h"
#include "channel_fixture.h"
#include "request_channel.h"
#include "transport.h"
#include "transport_choice.h"
#include "transport_sim.h"
#ifdef _WIN32
#include <windows.h>

#include "transport_win32.h"
#include "session.h"
#endif

namespace cvtest {
namespace {

// With CV_NIC_SIM unset (null) or empty, Windows builds choose the driver transport and other
// builds the simulator; a non-empty value, here a folder path, chooses the simulator on every
// platform.
TEST(TransportChoice, FollowsCvNicSim) {
#ifdef _WIN32
    EXPECT_STREQ(cv::transport_for_environment(nullptr).ops->name, "driver");
    EXPECT_STREQ(cv::transport_for_environment("").ops->name, "driver");
#else
    EXPECT_STREQ(cv::transport_for_environment(nullptr).ops->name, "simulator");
    EXPECT_STREQ(cv::transport_for_environment("").ops->name, "simulator");
#endif
    EXPECT_STREQ(cv::transport_for_environment("C:\\rigs\\two-boards").ops->name, "simulator");
}

// The transport installed for the process matches what transport_for_environment gives for the
// current CV_NIC_SIM value. A Session holds its own copy, so replacing it leaves the installed
// transport as it was.
TEST(TransportChoice, TheTestMainInstallsTheEnvironmentsChoiceAndASessionCanLeaveIt) {
    const cv::Transport automatic = cv::transport_for_environment(std::getenv("CV_NIC_SIM"));
    EXPECT_EQ(cv::installed_transport(), automatic);
    cv::Session session{cv::installed_transport()};
    EXPECT_EQ(session.transport, automatic);
    session.transport = fake_transport();
    EXPECT_EQ(cv::installed_transport(), automatic) << "a Session's transport is its own";
}

#ifdef _WIN32
// Device numbers 0 to 3 map to the driver's device names, and number 0 has no numeric suffix; any
// number outside 0 to 3, negative ones included, gives null.
TEST(Win32Transport, DevicePaths) {
    EXPECT_STREQ(cv::device_path(0), "\\\\.\\CV_NIC");
    EXPECT_STREQ(cv::device_path(1), "\\\\.\\CV_NIC1");
    EXPECT_STREQ(cv::device_path(2), "\\\\.\\CV_NIC2");
    EXPECT_STREQ(cv::device_path(3), "\\\\.\\CV_NIC3");
    EXPECT_EQ(cv::device_path(4), nullptr);
    EXPECT_EQ(cv::device_path(-1), nullptr);
}

// With no driver installed, each of the kDeviceCount numbers fails to open with the file-not-found
// code, and the handle is left at kNoHandle.
TEST(Win32Transport, AbsentDriverFailsToOpenWithFileNotFound) {
    const cv::Transport driver = cv::win32_transport();
    for (int number = 0; number < cv::kDeviceCount; ++number) {
        cv::DeviceHandle handle = cv::kNoHandle;
        EXPECT_EQ(driver.ops->open(driver.context, number, &handle), cv::kErrorFileNotFound) << number;
        EXPECT_EQ(handle, cv::kNoHandle);
    }
}

// An ordinary temporary file gives a real handle that the driver's control call cannot serve, so
// send must return a non-zero system error rather than success.
TEST(Win32Transport, FailedControlCallReportsTheSystemError) {
    char path[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, path), 0u);
    std::string file = std::string(path) + "cv_transport_test.bin";
    // The file is opened without sharing and with FILE_FLAG_DELETE_ON_CLOSE, so it is removed once
    // the handle is closed below.
    HANDLE h = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The same zeroed 552-byte block is passed as both the input and the output buffer.
    unsigned char block[552] = {};
    const cv::Transport driver = cv::win32_transport();
    const std::uint32_t code =
        driver.ops->send(driver.context, reinterpret_cast<cv::DeviceHandle>(h), block, block, sizeof block);
    EXPECT_NE(code, 0u);
    // Closing through the transport releases the handle, and the delete-on-close flag removes the
    // file.
    driver.ops->close(driver.context, reinterpret_cast<cv::DeviceHandle>(h));
}

class DriverProbeTest : public ChannelTest {};

// Probing through the driver transport returns -1 and prints the open error; 2 is the Windows
// file-not-found code. A later port-number query also returns -1 but prints nothing.
TEST_F(DriverProbeTest, ProbeWithoutDriverPrintsTheOpenError) {
    session_.transport = cv::win32_transport();
    Output output;
    EXPECT_EQ(captured(output, [&] { return cv::probe_devices(session_); }), -1);
    EXPECT_EQ(output.out, "Could not find CORVEL_NIC Driver = 2 \n");
    EXPECT_EQ(captured(output, [&] { return cv::query_port_number(session_, 0); }), -1);
    EXPECT_EQ(output.out, "");
}
#endif

}  // namespace
}  // namespace cvtest
