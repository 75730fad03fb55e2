// The tests' interceptor transport: what it counts, and a request answered
// in the simulator's place, failed in transport or let through.
#include <gtest/gtest.h>

#include <vector>

#include "interceptor_transport.h"
#include "session.h"
#include "request_block.h"
#include "request_channel.h"
#include "rig.h"

namespace cv {
namespace {

// The read in the first test returns the default rig's first-board chip_revision for this
// register.
constexpr std::uint32_t kChipRevisionRegister = 0x06100008;

class InterceptorTest : public testing::Test {
protected:
    // Installs a default simulated rig and clears interceptor hooks and counts; TearDown clears
    // them again and removes the rig so none leaks into other tests.
    void SetUp() override {
        cvsim::set_active_rig_for_tests(cvsim::make_default_rig());
        testsupport::reset_interceptor();
    }
    void TearDown() override {
        testsupport::reset_interceptor();
        cvsim::set_active_rig_for_tests(nullptr);
    }

    Session session_{testsupport::interceptor_transport()};
};

TEST_F(InterceptorTest, CountsOpensAndSendsAndSeesEveryRequest) {
    std::vector<std::uint32_t> seen;
    testsupport::set_interceptor([&seen](testsupport::InterceptedRequest& r) { seen.push_back(r.address); });
    std::uint32_t value = 0;
    // The first request probes: opens count kDeviceCount, yet the hook sees only the one register
    // request and one send is counted.
    ASSERT_EQ(read_register(session_, kChipRevisionRegister, value), 0);  // probes first
    EXPECT_EQ(value, cvsim::default_rig_config().boards[0].chip_revision);  // from the simulator
    EXPECT_EQ(seen, std::vector<std::uint32_t>{kChipRevisionRegister});
    EXPECT_EQ(testsupport::transport_counts().sends, 1);
    EXPECT_EQ(testsupport::transport_counts().opens, long(kDeviceCount));
    testsupport::reset_transport_counts();
    EXPECT_EQ(testsupport::transport_counts().sends, 0);
}

TEST_F(InterceptorTest, AnswersInTheSimulatorsPlaceOrFailsInTransport) {
    // The read is answered by the hook with 0x5A, so the simulator never counts a read; the write
    // gets a transport error, which the message prints as ret = 31.
    testsupport::set_interceptor([](testsupport::InterceptedRequest& r) {
        if (r.command == kCmdReadRegister) {
            r.answered = true;
            r.reply_value = 0x5A;
        }
        if (r.command == kCmdWriteRegister) r.transport_error = kErrorGenFailure;
    });
    std::uint32_t value = 0;
    EXPECT_EQ(read_register(session_, kChipRevisionRegister, value), 0);
    EXPECT_EQ(value, 0x5Au);
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_register(session_, kChipRevisionRegister, 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR tqe_ppd_write ioctl failed ret = 31 \n");
    EXPECT_EQ(cvsim::active_rig().command_count(kCmdReadRegister), 0u);
}

}  // namespace
}  // namespace cv
