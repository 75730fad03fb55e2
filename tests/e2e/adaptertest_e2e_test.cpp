// The adaptertest program as a process: command lines against the exact
// standard output, standard error and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "expected_usage.h"
#include "platform_output.h"
#include "process_runner.h"
#include "tool_location.h"
#include "work_dir.h"

namespace cv::e2e {
namespace {

namespace fs = std::filesystem;

const std::string& kUsage = testsupport::kExpectedUsage;

// Each test runs the tool in a fresh directory of its own, with no rig
// named unless the test names one.
class AdaptertestProcess : public testing::Test {
protected:
    void SetUp() override { dir_ = fresh_test_dir(); }

    ProcessResult run(const std::vector<std::string>& args, const std::vector<EnvChange>& env = {}) const {
        ProcessRequest request = in_dir(tool_path("adaptertest"), args);
        request.argv0 = "adaptertest";
        request.env = {{"CV_NIC_SIM", std::nullopt}};
        request.env.insert(request.env.end(), env.begin(), env.end());
        return run_process(request);
    }

    ProcessRequest in_dir(const fs::path& program, const std::vector<std::string>& args) const {
        ProcessRequest request;
        request.program = program;
        request.args = args;
        request.working_dir = dir_;
        return request;
    }

    // Builds a rig directory with the rig creator that ships beside the tool.
    fs::path make_rig() const {
        const fs::path mkrig = tool_path("mkrig");
        if (!fs::exists(mkrig)) return {};
        const fs::path rig = dir_ / "rig";
        const ProcessResult made = run_process(in_dir(mkrig, {rig.string()}));
        EXPECT_EQ(made.status, 0u) << made.out << made.err;
        return rig;
    }

    fs::path dir_;
};

// --- Command lines that end before any adapter is touched ------------------

struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    int status;  // as main() returns it
};

class AdaptertestCommandLine : public AdaptertestProcess,
                               public testing::WithParamInterface<ParseCase> {};

TEST_P(AdaptertestCommandLine, PrintsToStdoutAndExits) {
    const ParseCase& c = GetParam();
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.out, console_text(c.out));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, exit_status(c.status));
}

const ParseCase kParseCases[] = {
    {"Help", {"-h"}, kUsage, 0},
    {"HelpAfterOptionsStopsParsing", {"-R", "--help", "-i", "CV_NIC", "-bogus"}, kUsage, 0},
    {"NoArguments", {}, "Interface must be specified\n" + kUsage, -1},
    {"InterfaceOptionLast", {"-i", "CV_NIC", "-i"}, "Interface must be specified\n" + kUsage, -1},
    {"UnknownOption", {"-i", "CV_NIC", "--FLASH=1"}, "Unknown option: --FLASH=1 \n" + kUsage, -1},
    {"UnknownWordWithBlank", {"a b"}, "Unknown option: a b \n" + kUsage, -1},
    {"AllAfterExclusion", {"-nR", "-a", "-i", "CV_NIC"},
     "Cannot Combine all tests with any other option\n" + kUsage, -1},
    {"DefaultAfterExclusion", {"-i", "CV_NIC", "-nl", "-D"},
     "Cannot Combine default tests with any other option\n" + kUsage, -1},
    {"TwoExclusions", {"-i", "CV_NIC", "-nR", "-nF"}, "Cannot Combine  -X  with -nX option\n" + kUsage, -1},
};

INSTANTIATE_TEST_SUITE_P(Table, AdaptertestCommandLine, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdaptertestProcess, UsageNamesProgramAsTyped) {
    ProcessRequest request = in_dir(tool_path("adaptertest"), {"-h"});
    request.argv0 = "tools/adaptertest";
    const ProcessResult r = run_process(request);
    EXPECT_TRUE(r.out.starts_with(console_text("Usage: tools/adaptertest [command-options-and-arguments]\n")))
        << r.out;
    EXPECT_EQ(r.status, exit_status(0));
}

// --- Adapter selection -----------------------------------------------------

#ifdef _WIN32

// Without a rig named, Windows uses the driver, which is absent here: the
// failed probe is reported once by the tool and once more by the selection.
TEST_F(AdaptertestProcess, NoDriverRefusesInterface) {
    const ProcessResult r = run({"-i", "CV_NIC", "-a"});
    EXPECT_EQ(r.out, console_text("Could not find CORVEL_NIC Driver = 2 \n"
                                  "Could not find CORVEL_NIC Driver = 2 \n"));
    EXPECT_EQ(r.err, console_text("Device not found. Make sure driver is loaded. Exiting.\n"
                                  "Interface 'CV_NIC' is not valid\n"));
    EXPECT_EQ(r.status, 0xFFFFFFFFu);
}

#else

// Linux runs on the built-in simulated rig when none is named.
TEST_F(AdaptertestProcess, DefaultRigSelectsFirstAdapter) {
    const ProcessResult r = run({"-i", "CV_NIC"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, exit_status(0));
}

TEST_F(AdaptertestProcess, DefaultRigRefusesBadName) {
    const ProcessResult r = run({"-i", "CV_NIC7", "-a"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Interface 'CV_NIC7' is not valid. Exiting\n"
                     "Interface 'CV_NIC7' is not valid\n");
    EXPECT_EQ(r.status, exit_status(-1));
}

#endif

TEST_F(AdaptertestProcess, NamedRigSelectsSimulatedAdapter) {
    const fs::path rig = make_rig();
    if (rig.empty()) GTEST_SKIP() << "mkrig is not built";
    const ProcessResult r = run({"-i", "CV_NIC"}, {{"CV_NIC_SIM", rig.string()}});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, exit_status(0));

    const ProcessResult bad = run({"-i", "cv_nic"}, {{"CV_NIC_SIM", rig.string()}});
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, console_text("Interface 'cv_nic' is not valid. Exiting\n"
                                    "Interface 'cv_nic' is not valid\n"));
    EXPECT_EQ(bad.status, exit_status(-1));
}

}  // namespace
}  // namespace cv::e2e
