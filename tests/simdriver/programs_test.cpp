// The shipped programs through the driver print byte for byte what they
// print through CV_NIC_SIM on the same rig: adaptertest.exe's board report,
// temperature and hardware tests on each board, its messages for a device
// number the rig lacks, adapterlib.dll's exports and adapterctl.exe's
// listing and board information. The flash test and adapterctl's flash
// commands (a million requests each) are left to the benchmark.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "driver_runs.h"
#include "platform_output.h"
#include "work_dir.h"

namespace {

using cv::e2e::console_text;
using cv::e2e::exit_status;
using simdriver_test::Path;
using simdriver_test::ProcessResult;
using simdriver_test::run_tool;

struct AdaptertestCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;     // answers to the loopback prompts
    std::string out_part;  // a line the run must print, so that both runs cannot fail alike
    std::string err;       // standard error, exactly
    int status;
};

const AdaptertestCase kAdaptertestCases[] = {
    // 10G Fiber, device 0: every test but the flash test, the external
    // loopback test with its two prompts.
    {"FiberEveryTestButFlash",
     {"-i", "CV_NIC", "-R", "-I", "-L", "-E", "-S", "-l"},
     "\n\n",
     " Board Ser#   : MX7A0001\n Chip Rev     : B0\n Board Type   : 11 (10G Fiber)\n Core clock   : 500 MHz\n",
     "",
     0},
    // Twin 1G, its second port on device 3: the default tests but flash.
    {"TwinSecondPortDefaultTestsButFlash",
     {"-i", "CV_NIC3", "-nF"},
     "",
     " Board Ser#   : MT8B0002\n Chip Rev     : B0\n Board Type   : 12 (Twin 1G)\n Core clock   : 400 MHz\n",
     "",
     0},
    // No device 1 in the rig: its device path does not open.
    {"DeviceNumberTheRigLacks",
     {"-i", "CV_NIC1", "-a"},
     "",
     "",
     "Interface 'CV_NIC1' is not valid. Exiting\nInterface 'CV_NIC1' is not valid\n",
     -1},
};

void PrintTo(const AdaptertestCase& c, std::ostream* os) { *os << c.name; }

class AdaptertestThroughDriver : public testing::TestWithParam<AdaptertestCase> {};

TEST_P(AdaptertestThroughDriver, PrintsWhatTheSimulatedRunPrints) {
    const AdaptertestCase& c = GetParam();
    const auto dir = cv::e2e::fresh_test_dir();
    const ProcessResult driver = run_tool("adaptertest", c.args, Path::kDriver, dir, c.input);
    const ProcessResult simulated = run_tool("adaptertest", c.args, Path::kSimulator, dir, c.input);

    EXPECT_EQ(driver.out, simulated.out);
    EXPECT_EQ(driver.err, simulated.err);
    EXPECT_EQ(driver.status, simulated.status);

    EXPECT_NE(driver.out.find(console_text(c.out_part)), std::string::npos) << driver.out;
    EXPECT_EQ(driver.err, console_text(c.err));
    EXPECT_EQ(driver.status, exit_status(c.status));
}

INSTANTIATE_TEST_SUITE_P(Rig, AdaptertestThroughDriver, testing::ValuesIn(kAdaptertestCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AdapterctlCase {
    const char* name;
    std::vector<std::string> args;
    std::string out_part;  // a part of the document the run must print
    int status;
};

const AdapterctlCase kAdapterctlCases[] = {
    {"ListEveryPort", {"list", "--json"}, "\"serial\": \"MT8B0002\"", 0},
    {"InfoOfTheTwinSecondPort", {"info", "CV_NIC3", "--json", "--log", "info.log"}, "\"serial\": \"MT8B0002\"", 0},
    {"InfoOfADeviceNumberTheRigLacks", {"info", "1", "--json"}, "\"exit_status\": 2", 2},
};

void PrintTo(const AdapterctlCase& c, std::ostream* os) { *os << c.name; }

class AdapterctlThroughDriver : public testing::TestWithParam<AdapterctlCase> {};

TEST_P(AdapterctlThroughDriver, PrintsWhatTheSimulatedRunPrints) {
    const AdapterctlCase& c = GetParam();
    const auto dir = cv::e2e::fresh_test_dir();
    const ProcessResult driver = run_tool("adapterctl", c.args, Path::kDriver, dir);
    const ProcessResult simulated = run_tool("adapterctl", c.args, Path::kSimulator, dir);

    EXPECT_EQ(driver.out, simulated.out);
    EXPECT_EQ(driver.err, simulated.err);
    EXPECT_EQ(driver.status, simulated.status);
    EXPECT_NE(driver.out.find(c.out_part), std::string::npos) << driver.out;
    EXPECT_EQ(driver.status, exit_status(c.status));
}

INSTANTIATE_TEST_SUITE_P(Rig, AdapterctlThroughDriver, testing::ValuesIn(kAdapterctlCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExportsThroughDriver, AgreeWithTheSimulatedRun) {
    const auto dir = cv::e2e::fresh_test_dir();
    const ProcessResult driver = run_tool("export_probe", {}, Path::kDriver, dir);
    const ProcessResult simulated = run_tool("export_probe", {}, Path::kSimulator, dir);

    EXPECT_EQ(driver.out, simulated.out);
    EXPECT_EQ(driver.err, simulated.err);
    EXPECT_EQ(driver.status, simulated.status);

    // What the driver's devices must show for the two paths to agree on
    // anything but failure.
    EXPECT_EQ(driver.status, 0u);
    for (const char* line : {"GetAdapterInfo(0) = 0\n", "GetAdapterInfo(1) = -1\n", "GetPortNumber(3) = 1\n",
                             "00-0C-D7-0C-20-02\nGetMacAddr(3) = 0 \"000CD70C2002\"\n", "GetBoardInfo(2) = 0\n",
                             "GetLinkStatus(0) = 0\n", "RunDiagTests(2, 0x7D00) = 0x7D00\n"})
        EXPECT_NE(driver.out.find(console_text(line)), std::string::npos) << line << driver.out;
}

}  // namespace
