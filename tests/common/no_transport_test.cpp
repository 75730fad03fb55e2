// A process whose owner installed no transport: the shared code finds no
// adapter, as on a machine without the driver, and does not crash. This
// program has a main of its own, so that nothing installs a transport.
#include <gtest/gtest.h>

#include <array>

#include "adapter_selection.h"
#include "console_capture.h"
#include "request_channel.h"
#include "transport.h"
#include "session.h"

namespace cvtest {
namespace {

using cv::testsupport::captured;
using cv::testsupport::Output;

TEST(NoTransportInstalled, EveryDeviceIsAbsent) {
    ASSERT_FALSE(cv::transport_installed());
    cv::Session session{cv::installed_transport()};
    EXPECT_EQ(session.transport, cv::no_adapter_transport());

    Output output;
    EXPECT_EQ(captured(output, [&] { return cv::probe_devices(session); }), -1);
    EXPECT_EQ(output.out, "Could not find CORVEL_NIC Driver = 2 \n");
    EXPECT_EQ(cv::last_system_error(session), cv::kErrorFileNotFound);

    std::array<std::uint8_t, 264> record{};
    EXPECT_EQ(captured(output, [&] { return cv::query_adapter_info(session, 0, record.data()); }), -1);
    EXPECT_EQ(captured(output, [&] { return cv::query_port_number(session, 3); }), -1);
    EXPECT_EQ(output.out, "");
}

TEST(NoTransportInstalled, RequestsFailWithoutAnOpenDevice) {
    const cv::Transport none = cv::no_adapter_transport();
    std::uint8_t block[552] = {};
    EXPECT_EQ(none.ops->send(none.context, 1, block, block, sizeof block), cv::kErrorInvalidHandle);
    none.ops->wait_ms(none.context, 2000);

    cv::Session session{cv::installed_transport()};
    Output output;
    std::uint32_t value = 0;
    EXPECT_EQ(captured(output, [&] { return cv::read_register(session, 0x06100008, value); }), -1);
    EXPECT_NE(output.out.find("IO CONTROL FAILED = 0x6 \n"), std::string::npos) << output.out;
}

}  // namespace
}  // namespace cvtest

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
