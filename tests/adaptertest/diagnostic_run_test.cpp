// The run after the adapter is selected: board report, temperature poll,
// test report, and the exit status of each outcome.
#include <gtest/gtest.h>

#include <string>

#include "board_records.h"
#include "diagnostic_run.h"
#include "expected_report.h"
#include "run_adaptertest.h"
#include "runner_fixture.h"
#include "session.h"

namespace cv::runnertest {
namespace {

// The board report expected for the one-port board with an all-zero MAC, and the temperature line
// for a reading of 45. Every run that gets past the temperature poll starts with exactly these
// two.
const std::string kBoardReport = testsupport::board_report_text({.macs = {"00:00:00:00:00:00"}});
const std::string kTemperatureLine = testsupport::temperature_line(45);

class DiagnosticRun : public RunnerTest {
protected:
    // Every test here uses board type 11. run() then calls run_diagnostics on a fresh
    // TemperatureMonitor with both streams captured.
    void SetUp() override { start(11); }
    int run(const TestSelection& tests) {
        const CommandLine command_line{.interface_name = "CV_NIC", .tests = tests};
        TemperatureMonitor monitor;
        return captured([&] { return run_diagnostics(session(), command_line, 0, monitor); });
    }
};

// An empty selection still prints the board report and polls the temperature, but prints no report
// header and sends no test request.
TEST_F(DiagnosticRun, EmptySelectionEndsAfterTheTemperature) {
    EXPECT_EQ(run(TestSelection{}), 0);
    EXPECT_EQ(output().out, kBoardReport + kTemperatureLine);
    EXPECT_EQ(output().err, "");
    EXPECT_TRUE(sent_tests().empty());
}

// Test failures are verdicts, not errors. With control register (id 8) set to -1 and link (id 15)
// to 1, both lines read FAILED with their messages, yet the status stays 0.
TEST_F(DiagnosticRun, ReportFollowsTheTemperatureAndVerdictsKeepStatusZero) {
    port().set_result(8, -1);
    port().set_result(15, 1);
    EXPECT_EQ(run(TestSelection{HardwareTest::kControlRegister, HardwareTest::kLink}), 0);
    EXPECT_EQ(output().out, kBoardReport + kTemperatureLine +
                                "\nNote: While running diagnostics tests, your network traffic will be interrupted.\n"
                                "Corvel Device Test             result\n"
                                "--------------------------------------\n"
                                "CONTROL REGISTER TEST:         FAILED - NIU Mode error\n"
                                "LINK TEST:                     FAILED - Link is down\n"
                                "--------------------------------------\n"
                                "Test Completed\n");
}

// A sensor that stays busy makes the poll fail: its error goes to standard output, the status is
// -1, and no test is sent. The temperature is therefore a gate before the tests.
TEST_F(DiagnosticRun, TemperatureFailureEndsWithMinusOneBeforeAnyTest) {
    cvsim::FaultPlan plan;
    plan.board_faults.sensor_busy_for = cvsim::kForever;
    rig().arm(plan);
    EXPECT_EQ(run(TestSelection::all()), -1);
    EXPECT_EQ(output().out, kBoardReport +
                                "ERROR: Temperature poll err reading DS75_REG_TEMPERATURE\n"
                                "\n Error In finding the temperature.\n");
    EXPECT_EQ(output().err, "");
    EXPECT_TRUE(sent_tests().empty());
}

// A failed read inside the user area stops the run before anything is printed and before the
// sensor is touched (zero transfers). Only the standard error message appears, and the status is
// still 0.
TEST_F(DiagnosticRun, UserAreaUnreadableEndsWithZeroBeforeTheTemperature) {
    cvsim::FaultPlan plan;
    plan.fail_word_read(kUserAreaAddress + 0x100);
    rig().arm(plan);
    EXPECT_EQ(run(TestSelection::all()), 0);
    EXPECT_EQ(output().out, "");
    EXPECT_EQ(output().err, "Cannot read user area from flash. Exiting.\n");
    EXPECT_EQ(board().sensor.transfers, 0u);
    EXPECT_TRUE(sent_tests().empty());
}

// A driver failure on the DDR control register cuts the board report off just before its " DDR
// size" text. Nothing goes to standard error, no sensor transfer happens, and no test is sent.
TEST_F(DiagnosticRun, RegisterFailureHalfwayEndsTheRunQuietly) {
    cvsim::FaultPlan plan;
    plan.driver_status_at(1, 7, kRegDdrControl);
    rig().arm(plan);
    EXPECT_EQ(run(TestSelection::all()), 0);
    EXPECT_EQ(output().out, kBoardReport.substr(0, kBoardReport.find(" DDR size")));
    EXPECT_EQ(output().err, "");
    EXPECT_EQ(board().sensor.transfers, 0u);
    EXPECT_TRUE(sent_tests().empty());
}

// The program from its command line on: a board report that cannot have
// the flash lock ends the run with status 0 after its own message.
TEST_F(DiagnosticRun, ProgramEndsWithZeroWhenTheBoardReportFails) {
    cvsim::FaultPlan plan;
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    rig().arm(plan);
    const char* argv[] = {"adaptertest", "-i", "CV_NIC", "-a", nullptr};
    // argc is 4, counting the words before the trailing null.
    EXPECT_EQ(captured([&] { return run_adaptertest(session(), 4, const_cast<char**>(argv)); }), 0);
    EXPECT_EQ(output().out, "");
    EXPECT_EQ(output().err, "Cannot read board info from flash. Exiting.\n");
    EXPECT_EQ(board().sensor.transfers, 0u);
    EXPECT_TRUE(sent_tests().empty());
}

TEST_F(DiagnosticRun, ProgramRunsTheSelectedTestsOnTheNamedAdapter) {
    // -S before --interface selects only the link test, so exactly one request (id 15) is sent and
    // the report has one line.
    const char* argv[] = {"adaptertest", "-S", "--interface", "CV_NIC", nullptr};
    EXPECT_EQ(captured([&] { return run_adaptertest(session(), 4, const_cast<char**>(argv)); }), 0);
    EXPECT_EQ(output().out, kBoardReport + kTemperatureLine +
                                "\nNote: While running diagnostics tests, your network traffic will be interrupted.\n"
                                "Corvel Device Test             result\n"
                                "--------------------------------------\n"
                                "LINK TEST:                     PASSED\n"
                                "--------------------------------------\n"
                                "Test Completed\n");
    EXPECT_EQ(sent_tests(), std::vector<std::uint32_t>{15});
}

}  // namespace
}  // namespace cv::runnertest
