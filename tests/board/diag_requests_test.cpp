// Test requests: a selection of tests, the link state and the diagnostics
// information record.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "board_records.h"
#include "diag_requests.h"
#include "session.h"

namespace cv::boardtest {
namespace {

// One parameter row for run_diag_tests. Bit n of `flags` asks for test n. For example, 0x4900 has
// bits 8, 11 and 14 set. Tests 8 and 14 are rigged to fail, so only bit 11 survives and the
// expected mask is 0x800.
struct FlagsCase {
    const char* label;
    std::uint32_t flags;
    std::vector<std::uint32_t> sent;  // test ids in the order sent
    std::uint32_t mask;               // with tests 8 and 14 failing
};

class DiagTest : public BoardTest {};
class RunDiagTestsTest : public DiagTest, public testing::WithParamInterface<FlagsCase> {};

// Test 8 answers -2 and test 14 answers 3. Every other test keeps the rig's default result, which
// the masks count as passed. The empty output check shows that plain pass or fail results print
// nothing.
TEST_P(RunDiagTestsTest, SendsAskedTestsInFixedOrderAndMasksThePassedOnes) {
    start(four_port_board());
    rig().port(0)->set_result(kTestControlRegister, -2);
    rig().port(0)->set_result(kTestLed, 3);
    rig().set_trace(true);
    Output output;
    EXPECT_EQ(captured(output, [this] { return run_diag_tests(session_, 0, GetParam().flags); }),
              std::int32_t(GetParam().mask));
    EXPECT_EQ(traced_tests(), GetParam().sent);
    EXPECT_EQ(rig().request_count(), GetParam().sent.size());
    EXPECT_EQ(output.out, "");
}

// AllSix (0x7D00, bits 8 and 10 to 14) shows the fixed send order 8, 11, 10, 12, 13, 14, which is
// not bit order; its mask 0x3C00 drops the failing bits 8 and 14. OtherBitsIgnored sets bits 0 to
// 8 and 15 to 31 but only test 8 goes out. LinkNotReachable shows that bits 15 and 0 send nothing.
INSTANTIATE_TEST_SUITE_P(
    Flags, RunDiagTestsTest,
    testing::Values(FlagsCase{"None", 0x0, {}, 0x0},
                    FlagsCase{"ControlInterruptLed", 0x4900, {8, 11, 14}, 0x800},
                    FlagsCase{"AllSix", 0x7D00, {8, 11, 10, 12, 13, 14}, 0x3C00},
                    FlagsCase{"OtherBitsIgnored", 0xFFFF81FF, {8}, 0x0},
                    FlagsCase{"LinkNotReachable", 0x8001, {}, 0x0},
                    FlagsCase{"MemoryAndLoopbacks", 0x3400, {10, 12, 13}, 0x3400}),
    [](const testing::TestParamInfo<FlagsCase>& info) { return std::string(info.param.label); });

// No result is rigged here, so tests 8 and 14 pass. The failed transport on the interrupt test
// clears bit 11 from 0x4900, leaving 0x4100, and prints one IO CONTROL line. Test 14 is still sent
// after the failure.
TEST_F(DiagTest, ATransportFailureCountsAsNotPassedAndTheRestStillRun) {
    start(four_port_board());
    rig().set_trace(true);
    cvsim::FaultPlan plan;
    plan.fail_transport(kTestInterrupt);
    arm(plan);
    Output output;
    EXPECT_EQ(captured(output, [this] { return run_diag_tests(session_, 0, 0x4900); }), 0x4100);
    EXPECT_EQ(output.out, "IO CONTROL FAILED = 0x1f \n");
    EXPECT_EQ(traced_tests(), (std::vector<std::uint32_t>{8, 11, 14}));
}

// The tests interrupt the port's traffic: an index that names no open
// device is refused, never run on adapter 0 instead.
TEST_F(DiagTest, AdapterIndexSelectsTheDeviceAndOutOfRangeIsRefused) {
    // The memory test on rig port 1 is rigged to return 1, so asking adapter 1 for bit 10 only
    // (0x400) yields 0. Indices 5 and -1 both get -1, and the traces show neither call reached
    // adapter 0.
    start(four_port_board(), four_port_board());
    rig().port(1)->set_result(kTestMemory, 1);
    rig().set_trace(true);
    EXPECT_EQ(run_diag_tests(session_, 1, 0x400), 0);
    EXPECT_EQ(run_diag_tests(session_, 5, 0x400), -1);
    EXPECT_EQ(run_diag_tests(session_, -1, 0x400), -1);
    EXPECT_EQ(traced_tests(1), (std::vector<std::uint32_t>{10}));
    EXPECT_EQ(traced_tests(0), (std::vector<std::uint32_t>{}));
}

// With no device, each of the three entry points returns -1. Only the first call's printed line is
// checked, while the zero request count covers all three calls.
TEST_F(DiagTest, NoAdapterGivesMinusOneForAllThreeWithoutARequest) {
    start_without_devices();
    std::array<std::uint8_t, kDiagInfoSize> record{};
    Output output;
    EXPECT_EQ(captured(output, [this] { return run_diag_tests(session_, 0, 0x7D00); }), -1);
    EXPECT_EQ(output.out, "Could not find CORVEL_NIC Driver = 2 \n");
    EXPECT_EQ(captured(output, [this] { return get_link_status(session_, 0); }), -1);
    EXPECT_EQ(captured(output, [&] { return get_diagnostics_info(session_, 0, record.data()); }), -1);
    EXPECT_EQ(rig().request_count(), 0u);
}

// Results 1, 7 and -1 all give -1, so any nonzero link-test result means the link is reported
// down. Each pass also checks that the request actually sent was the link test.
TEST_F(DiagTest, LinkStatusIsZeroOnlyWhenTheLinkTestReturnsZero) {
    start(four_port_board());
    struct Row {
        std::int32_t result;
        std::int32_t status;
    };
    for (Row row : {Row{0, 0}, Row{1, -1}, Row{7, -1}, Row{-1, -1}}) {
        SCOPED_TRACE(row.result);
        rig().port(0)->set_result(kTestLink, row.result);
        EXPECT_EQ(get_link_status(session_, 0), row.status);
        EXPECT_EQ(rig().last_request().command(), std::uint32_t(kTestLink));
    }
    // A transport failure outweighs a link result of 0: the call returns -1 and prints the IO
    // CONTROL line.
    cvsim::FaultPlan plan;
    plan.fail_transport(kTestLink);
    arm(plan);
    rig().port(0)->set_result(kTestLink, 0);
    Output output;
    EXPECT_EQ(captured(output, [this] { return get_link_status(session_, 0); }), -1);
    EXPECT_EQ(output.out, "IO CONTROL FAILED = 0x1f \n");
}

// The record is zero-filled for each test, so any byte the call does not write reads as 0.
class DiagnosticsInfoTest : public BoardTest {
protected:
    std::array<std::uint8_t, kDiagInfoSize> record_{};
};

TEST_F(DiagnosticsInfoTest, WindowBytesThenDataCacheCodeAfterTheBoardReport) {
    start(four_port_board());
    // Window i holds 0x12300 + 0x11*i, and only its low byte reaches record byte i. For example,
    // window 15 holds 0x123FF, which gives 0xFF.
    for (unsigned i = 0; i < 16; ++i) board().set_window(i, 0x12300 + 0x11 * i);
    rig().set_trace(true);
    Output output;
    EXPECT_EQ(captured(output, [&] { return get_diagnostics_info(session_, 0, record_.data()); }), 0);
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(record_[i], std::uint8_t(0x11 * i)) << i;
    // Cache check passed, data cache disabled.
    EXPECT_EQ(record_u32(record_, kDiagDcacheStatus), std::uint32_t(kCacheDisabledOk));

    // Index written, then the window read, sixteen times; the report follows.
    const std::vector<cvsim::TraceEntry>& trace = rig().trace();
    // The first 32 trace entries must be sixteen pairs: a command-2 write of i to the index
    // register, then a command-1 read of the data register. The last entry touches the data-cache
    // control register.
    ASSERT_GE(trace.size(), 32u);
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(trace[2 * i].command, 2u);
        EXPECT_EQ(trace[2 * i].address, kRegWindowIndex);
        EXPECT_EQ(trace[2 * i].value_in, i);
        EXPECT_EQ(trace[2 * i + 1].command, 1u);
        EXPECT_EQ(trace[2 * i + 1].address, kRegWindowData);
    }
    EXPECT_EQ(trace.back().address, kRegDcacheControl);
    // The library form of the report, with its two-second measurement.
    EXPECT_EQ(output.out.rfind("************* Board Info *************\n", 0), 0u) << output.out;
    EXPECT_EQ(output.out.find("Dax"), std::string::npos);
    // The two-second measurement shows up as exactly 2,000,000 microseconds on the rig's virtual
    // clock.
    EXPECT_EQ(rig().virtual_time_us(), 2000000u);
}

TEST_F(DiagnosticsInfoTest, FailedReportTakesTheCacheCheckAsNotPassed) {
    struct Row {
        std::uint32_t dcache_control;
        std::uint32_t code;
    };
    // The call still returns 0 after the user-area read fails. The dcache control value then picks
    // the code: 0x8 gives kCacheDisabledNotOk and 0 gives kCacheEnabledNotOk.
    for (Row row : {Row{0x8, kCacheDisabledNotOk}, Row{0x0, kCacheEnabledNotOk}}) {
        SCOPED_TRACE(row.dcache_control);
        cvsim::BoardConfig config = four_port_board();
        config.dcache_control = row.dcache_control;
        // Each row starts a fresh board with its own config and its own fault plan.
        start(config);
        cvsim::FaultPlan plan;
        plan.fail_word_read(0x3E8000);  // the board record reads, the user area does not
        arm(plan);
        Output output;
        EXPECT_EQ(captured(output, [&] { return get_diagnostics_info(session_, 0, record_.data()); }), 0);
        EXPECT_EQ(output.err, "Cannot read user area from flash. Exiting.\n");
        EXPECT_EQ(record_u32(record_, kDiagDcacheStatus), row.code);
    }
}

TEST_F(DiagnosticsInfoTest, MissingRecordGivesMinusOneWithoutARequest) {
    start(four_port_board());
    // A null record pointer is refused before any request goes out.
    EXPECT_EQ(get_diagnostics_info(session_, 0, nullptr), -1);
    EXPECT_EQ(rig().request_count(), 0u);
}

}  // namespace
}  // namespace cv::boardtest
