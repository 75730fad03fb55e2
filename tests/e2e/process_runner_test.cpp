// The process runner against a probe program that reports what it got.
#include "process_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform_output.h"
#include "tool_location.h"
#include "work_dir.h"

namespace cv::e2e {
namespace {

namespace fs = std::filesystem;

// Each test runs the probe in its own fresh directory, which SetUp creates empty before the test
// body runs.
class ProcessRunner : public testing::Test {
protected:
    void SetUp() override { dir_ = fresh_test_dir(); }

    // The probe reports the last part of its working directory.
    std::string cwd() const { return dir_.filename().string(); }

    ProcessRequest probe(std::vector<std::string> args) const {
        ProcessRequest request;
        request.program = tool_path("process_probe");
        request.argv0 = "probe";
        request.args = std::move(args);
        request.working_dir = dir_;
        // Both probe variables are removed first, so a value set in the environment that runs the
        // tests cannot reach the probe. Tests push their own changes after these two, and a later
        // change of the same name wins.
        request.env = {{"CV_E2E_PROBE", std::nullopt}, {"CV_E2E_EXIT", std::nullopt}};
        return request;
    }

    fs::path dir_;
};

TEST_F(ProcessRunner, PassesArgumentsUnchanged) {
    const ProcessResult r = run_process(
        probe({"plain", "two words", "", "quote\"d", "back\\slash", "trail\\", "\\\"mix", "tab\there", "-h"}));
    EXPECT_EQ(r.out, console_text("argv0=probe\n"
                                  "[plain]\n[two words]\n[]\n[quote\"d]\n[back\\slash]\n[trail\\]\n"
                                  "[\\\"mix]\n[tab\there]\n[-h]\n"
                                  "env=(unset)\ncwd=" + cwd() + "\nstdin=\n"));
    EXPECT_EQ(r.err, console_text("to stderr\n"));
    EXPECT_EQ(r.status, exit_status(0));
}

TEST_F(ProcessRunner, SetsAndUnsetsVariablesAndReadsInputFile) {
    const fs::path input = dir_ / "input.txt";
    // The temporary stream is closed at the end of this statement, so the file holds its byte
    // before the probe reads it.
    std::ofstream(input, std::ios::binary) << "y";

    ProcessRequest request = probe({});
    request.env.push_back({"CV_E2E_PROBE", "rig dir"});
    request.stdin_file = input;
    const ProcessResult r = run_process(request);
    EXPECT_EQ(r.out, console_text("argv0=probe\nenv=rig dir\ncwd=" + cwd() + "\nstdin=y\n"));

    // A later change of the same variable wins; removal leaves it unset.
    request.env.push_back({"CV_E2E_PROBE", std::nullopt});
    EXPECT_EQ(run_process(request).out, console_text("argv0=probe\nenv=(unset)\ncwd=" + cwd() + "\nstdin=y\n"));
}

TEST_F(ProcessRunner, ReportsExitStatusAsPlatformDoes) {
    // -1 is the case where platforms differ: main returning -1 is seen as 255 on Linux and as
    // 0xFFFFFFFF on Windows.
    for (const int status : {0, 1, 23, -1}) {
        ProcessRequest request = probe({});
        request.env.push_back({"CV_E2E_EXIT", std::to_string(status)});
        EXPECT_EQ(run_process(request).status, exit_status(status)) << status;
    }
#ifdef _WIN32
    EXPECT_EQ(exit_status(-1), 0xFFFFFFFFu);
#else
    EXPECT_EQ(exit_status(-1), 255u);
#endif
}

TEST_F(ProcessRunner, MissingProgramThrows) {
    ProcessRequest request = probe({});
    // This path lies inside the fresh, empty test directory, so it cannot exist and the start
    // itself fails.
    request.program = dir_ / "no_such_program";
    EXPECT_THROW(run_process(request), std::runtime_error);
}

}  // namespace
}  // namespace cv::e2e
