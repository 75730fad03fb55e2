// The whole run of the adaptertest program as a process, against simulated
// rigs in rig directories: board report, temperature line, test report,
// operator prompts fed from a file, and the exit status, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform_output.h"
#include "process_runner.h"
#include "expected_report.h"
#include "tool_location.h"
#include "work_dir.h"

namespace cv::e2e {
namespace {

namespace fs = std::filesystem;

// --- Expected texts ------------------------------------------------------------

// Board reports of the rigs the rig creator makes.
using testsupport::board_report_text;
using testsupport::ReportFacts;
using testsupport::temperature_line;

// Runs adaptertest as a child process against rig directories made by mkrig, and compares standard
// output, standard error and exit status with texts built here. The expected texts are put
// together from board reports, temperature lines, the report frame and the operator prompts. Each
// RunCase gives the mkrig options, an optional rig.txt replacement, flash bytes to flip, the
// arguments and the standard input. The fixture makes each distinct rig once per process, gives
// every test its own copy, applies the case's changes to that copy, then runs the tool in the
// test's directory.
const std::string kFiberReport =  // default layout, device 0
    board_report_text({.macs = {"00:0C:D7:00:10:01"}}) + temperature_line(47);

// One board carries two ports with two MAC lines, so CV_NIC1 and CV_NIC2 both print this report.
const std::string kTwinReport =  // default layout, devices 1 and 2
    board_report_text({.serial = "MT8B0002",
                       .chip_revision = "A2",
                       .board_type = "12 (Twin 1G)",
                       .core_mhz = 400,
                       .memory_mhz = 150,
                       .ddr = "128 MB, ECC Enabled",
                       .qdr = "4 MB, ECC Enabled",
                       .firmware = "3.2.87",
                       .macs = {"00:0C:D7:00:20:01", "00:0C:D7:00:20:02"}}) +
    temperature_line(52);

// Kept apart because the sensor-busy case ends with an error in place of the temperature line.
const std::string kLoneFiberReportBody =  // fiber layout, device 0, without its last line
    board_report_text({.macs = {"00:0C:D7:0B:10:01"}});
const std::string kLoneFiberReport = kLoneFiberReportBody + temperature_line(45);

const std::string kBladeAReport =  // blades layout, devices 0 and 1
    board_report_text({.serial = "MZ3C0007",
                       .board_type = "13 (10G Blade A)",
                       .macs = {"00:0C:D7:0D:10:01", "00:0C:D7:0D:10:02"}}) +
    temperature_line(45);

// BladeNeedsNoPlug selects CV_NIC3, device 3, so it expects this report, while CV_NIC selects
// blade A.
const std::string kBladeBReport =  // blades layout, devices 2 and 3
    board_report_text({.serial = "VM4B0011",
                       .board_type = "14 (10G Blade B)",
                       .macs = {"00:0C:D7:0E:20:01", "00:0C:D7:0E:20:02"}}) +
    temperature_line(45);

// There is no temperature line, because this board type has no temperature table and the run ends
// with an error after the report.
const std::string kUnknownTypeReport =  // --board 7:MX7A0009:0
    board_report_text({.serial = "MX7A0009", .board_type = "7 (Unknown)"});

// Printed only when some test is selected; with just -i the output is the board report alone.
const std::string kReportStart =
    "\nNote: While running diagnostics tests, your network traffic will be interrupted.\n"
    "Corvel Device Test             result\n"
    "--------------------------------------\n";
const std::string kReportEnd =
    "--------------------------------------\n"
    "Test Completed\n";
// Which prompts appear depends on the board. A fiber port shows the insert prompt even when
// external loopback is not supported, a blade skips it, and an unsupported blade shows neither
// prompt.
const std::string kInsertPrompt =
    "*** Disconnect network cable, insert loopback plug ****\n"
    "*** Press enter key when done ****\n";
const std::string kRemovePrompt =
    "*** Remove loopback plug, reconnect network cable ****\n"
    "*** Press enter key when done ****\n";
// After this error the run stops before the test report and exits with -1, although -a asked for
// every test.
const std::string kTemperatureError = "\n Error In finding the temperature.\n";

// Tests appear in this fixed order, with both prompts between the internal and external loopback
// lines.
const std::string kAllPassed =
    "CONTROL REGISTER TEST:         PASSED\n"
    "FLASH TEST:                    PASSED\n"
    "INTERRUPT TEST:                PASSED\n"
    "INTERNAL LOOPBACK TEST:        PASSED\n" +
    kInsertPrompt + kRemovePrompt +
    "EXTERNAL LOOPBACK TEST:        PASSED\n"
    "LINK TEST:                     PASSED\n"
    "LED TEST:                      PASSED\n";

// The 65 blanks are part of the exact expected line.
const std::string kFlashFailed = "FLASH TEST:                    FAILED - MD5 of the sector" +
                                 std::string(65, ' ') + "and written flash didnt match.\n";

// rig.txt texts that replace the rig creator's description (the flash
// files stay). Defaults apply to everything not named.
const std::string kFailingFiberRig =
    "# every hardware test of the port fails in its own way\n"
    "board fiber0\n"
    "  type 11\n"
    "  flash fiber0.flash\n"
    "  port 0\n"
    "    mac 00:0C:D7:0B:10:01\n"
    "    result 8 -2\n"
    "    result 11 1\n"
    "    result 12 10\n"
    "    result 13 7\n"
    "    result 15 1\n"
    "    result 14 2\n";

// Overrides one result of port 0; the ExternalLoopbackNotSupported case expects it to end as NOT
// SUPPORTED after the insert prompt.
const std::string kNoExternalLoopbackFiberRig =
    "board fiber0\n"
    "  type 11\n"
    "  flash fiber0.flash\n"
    "  port 0\n"
    "    result 13 9\n";

const std::string kNoExternalLoopbackBladeRig =
    "board bladea0\n"
    "  type 13\n"
    "  flash bladea0.flash\n"
    "  port 0\n"
    "    result 13 9\n";

// The ExternalLoopbackNotSupported case expects 3000 busy reads to end the temperature poll with
// an error.
const std::string kBusySensorFiberRig =
    "# the I2C controller stays busy past the monitor's last status read\n"
    "board fiber0\n"
    "  type 11\n"
    "  flash fiber0.flash\n"
    "  i2c_busy_reads 3000\n"
    "  port 0\n";

// --- Cases ----------------------------------------------------------------------

struct FlashRot {
    std::string file;        // flash file in the rig directory
    std::uint32_t address;   // byte changed behind the tool's back
};

// An empty rig_txt or rot leaves the copied rig as mkrig made it.
struct RunCase {
    const char* name;
    std::vector<std::string> mkrig_args;  // rig creator options after the directory
    std::string rig_txt;                  // replaces rig.txt when not empty
    std::vector<FlashRot> rot;
    std::vector<std::string> args;        // adaptertest arguments
    std::string input;                    // standard input; empty: the null device
    std::string out;
    std::string err;
    int status;  // as main() returns it
};

// Failed tests leave the exit status at 0, as FailingTestsInFixedOrder shows; only the temperature
// errors exit with -1. That case passes its options in a mixed order, yet the report keeps the
// fixed order.
const RunCase kRunCases[] = {
    {"DefaultRigAllTests", {}, "", {}, {"-i", "CV_NIC", "-a"}, "", kFiberReport + kReportStart + kAllPassed + kReportEnd,
     "", 0},
    {"EmptySelection", {}, "", {}, {"-i", "CV_NIC"}, "", kFiberReport, "", 0},
    {"TwinBoardDefaultTests", {}, "", {}, {"-D", "--interface", "CV_NIC2"}, "",
     kTwinReport + kReportStart +
         "CONTROL REGISTER TEST:         PASSED\n"
         "FLASH TEST:                    PASSED\n"
         "INTERRUPT TEST:                PASSED\n"
         "INTERNAL LOOPBACK TEST:        PASSED\n"
         "LINK TEST:                     PASSED\n"
         "LED TEST:                      PASSED\n" +
         kReportEnd,
     "", 0},
    {"FailingTestsInFixedOrder", {"--layout", "fiber"}, kFailingFiberRig, {},
     {"-l", "-E", "-S", "-i", "CV_NIC", "-L", "-I", "--CRegs"}, "\n\n",
     kLoneFiberReport + kReportStart +
         "CONTROL REGISTER TEST:         FAILED - Phy error\n"
         "INTERRUPT TEST:                FAILED\n"
         "INTERNAL LOOPBACK TEST:        FAILED - Unknown error\n" +
         kInsertPrompt + kRemovePrompt +
         "EXTERNAL LOOPBACK TEST:        FAILED - Data corruption seen\n"
         "LINK TEST:                     FAILED - Link is down\n"
         "LED TEST:                      FAILED - Unknown PHY\n" +
         kReportEnd,
     "", 0},
    {"FlashBitRotInSector5", {}, "", {{"fiber.flash", 0x50100}}, {"-i", "CV_NIC", "-F", "-S"}, "",
     kFiberReport + kReportStart +
         "198999C9E24B8B3A2006060493686B2B\n"  // the digest stored for sector 5
         "B398EE67EDDD3306D410EA42277D1BC7\n"  // the digest of sector 5 as it now reads
         + kFlashFailed + "LINK TEST:                     PASSED\n" + kReportEnd,
     "Error in MD5 of flash sector 5\n read      expected  Error in MD5 of sector 5 of flash\n", 0},
    {"ExternalLoopbackTypedAhead", {}, "", {}, {"-i", "CV_NIC1", "--ExtLB"}, "ok\n",
     kTwinReport + kReportStart + kInsertPrompt + kRemovePrompt + "EXTERNAL LOOPBACK TEST:        PASSED\n" +
         kReportEnd,
     "", 0},
    {"ExternalLoopbackNotSupported", {"--layout", "fiber"}, kNoExternalLoopbackFiberRig, {}, {"-i", "CV_NIC", "-E"},
     "\n",
     kLoneFiberReport + kReportStart + kInsertPrompt +
         "EXTERNAL LOOPBACK TEST:        NOT SUPPORTED - Board does not support external loopback \n" + kReportEnd,
     "", 0},
    {"BladeNeedsNoPlug", {"--layout", "blades"}, "", {}, {"-i", "CV_NIC3", "-E"}, "\n",
     kBladeBReport + kReportStart + kRemovePrompt + "EXTERNAL LOOPBACK TEST:        PASSED\n" + kReportEnd, "", 0},
    {"BladeNotSupportedNoPrompt", {"--layout", "blades"}, kNoExternalLoopbackBladeRig, {}, {"-i", "CV_NIC", "-E"}, "",
     kBladeAReport + kReportStart +
         "EXTERNAL LOOPBACK TEST:        NOT SUPPORTED - Board does not support external loopback \n" + kReportEnd,
     "", 0},
    {"TemperatureSensorBusy", {"--layout", "fiber"}, kBusySensorFiberRig, {}, {"-i", "CV_NIC", "-a"}, "",
     kLoneFiberReportBody + "ERROR: Temperature poll err reading DS75_REG_TEMPERATURE\n" + kTemperatureError, "",
     -1},
    {"TemperatureTableMissesBoardType", {"--board", "7:MX7A0009:0"}, "", {}, {"-i", "CV_NIC", "-a"}, "",
     kUnknownTypeReport + "ERROR: board Temperature table not found\n" + kTemperatureError, "", -1},
};

// --- Fixture ----------------------------------------------------------------------

class AdaptertestRun : public testing::TestWithParam<RunCase> {
protected:
    // A fresh directory per test keeps rig copies and input files from leaking between cases.
    void SetUp() override { dir_ = fresh_test_dir(); }

    // A copy of the rig the rig creator makes with `options`, in this
    // test's directory. Each set of options is created once per process.
    fs::path rig_copy(const std::vector<std::string>& options) {
        const fs::path rig = dir_ / "rig";
        // Tests change only this copy, so rewriting rig.txt or flipping flash bytes never touches
        // the cached rig that later tests copy. dir_ is fresh, so the target does not exist yet.
        fs::copy(created_rig(options), rig, fs::copy_options::recursive);
        return rig;
    }

    ProcessResult run(const fs::path& rig, const std::vector<std::string>& args, const std::string& input) {
        ProcessRequest request;
        request.program = tool_path("adaptertest");
        request.argv0 = "adaptertest";
        request.args = args;
        request.working_dir = dir_;
        // An empty rig path leaves CV_NIC_SIM unset, so the tool uses its built-in rig, as
        // BuiltInRigMatchesTheDefaultLayout relies on.
        request.env = {{"CV_NIC_SIM", rig.empty() ? std::nullopt : std::optional(rig.string())}};
        if (!input.empty()) {
            request.stdin_file = dir_ / "input.txt";
            // Written in binary, so the input bytes reach the tool without newline translation.
            std::ofstream(request.stdin_file, std::ios::binary) << input;
        }
        return run_process(request);
    }

    fs::path dir_;

private:
    // Runs mkrig once per distinct option list and keeps the path for the rest of the process.
    static fs::path created_rig(const std::vector<std::string>& options) {
        // A function-local static shared by every test in the process and keyed by the exact
        // option vector, so the same options in another order make a new rig.
        static std::map<std::vector<std::string>, fs::path> made;
        auto found = made.find(options);
        if (found != made.end()) return found->second;

        // Rigs are numbered by how many exist, so the first is 0 and the next is 1. They sit under
        // the process's current directory, not under a test directory.
        const fs::path rig = fs::current_path() / "e2e_work" / "adaptertest_rigs" / std::to_string(made.size());
        // Numbering restarts in each process, so a directory left by an earlier run is removed
        // before mkrig writes there.
        fs::remove_all(rig);
        fs::create_directories(rig.parent_path());
        ProcessRequest request;
        request.program = tool_path("mkrig");
        request.args = {rig.string()};
        request.args.insert(request.args.end(), options.begin(), options.end());
        const ProcessResult result = run_process(request);
        EXPECT_EQ(result.status, 0u) << result.out << result.err;
        return made[options] = rig;
    }
};

// Changes one flash byte in place by XOR with 0x40, which flips a single bit: 0x41 becomes 0x01.
void flip_byte(const fs::path& file, std::uint32_t address) {
    std::fstream flash(file, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(flash) << file;
    flash.seekg(address);
    const int byte = flash.get();
    // Sets the position again for writing, because get moved the file position past the byte it
    // read.
    flash.seekp(address);
    flash.put(static_cast<char>(byte ^ 0x40));
    // A read or write past the end of the file leaves the stream failed, which this check reports.
    ASSERT_TRUE(flash) << file;
}

TEST_P(AdaptertestRun, PrintsTheWholeRunAndExits) {
    const RunCase& c = GetParam();
    const fs::path rig = rig_copy(c.mkrig_args);
    // Replaces only the description; the flash files mkrig wrote stay in place.
    if (!c.rig_txt.empty()) std::ofstream(rig / "rig.txt", std::ios::binary) << c.rig_txt;
    // The flips happen before the run, so the tool reads the changed flash.
    for (const FlashRot& rot : c.rot) flip_byte(rig / rot.file, rot.address);

    const ProcessResult r = run(rig, c.args, c.input);
    EXPECT_EQ(r.out, console_text(c.out));
    EXPECT_EQ(r.err, console_text(c.err));
    EXPECT_EQ(r.status, exit_status(c.status));
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Rigs, AdaptertestRun, testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A log captured as "2>&1" keeps the order in which the lines happened:
// the failed port query is reported before the selection gives up.
TEST_F(AdaptertestRun, MergedLogKeepsTheOrderOfBothStreams) {
    // With port 0 given number 255, the expected log shows a failed IO CONTROL before the
    // interface is refused.
    const fs::path rig = rig_copy({"--layout", "fiber"});
    std::ofstream(rig / "rig.txt", std::ios::binary) << "board fiber0\n"
                                                        "  type 11\n"
                                                        "  flash fiber0.flash\n"
                                                        "  port 0\n"
                                                        "    number 255\n";
    ProcessRequest request;
    request.program = tool_path("adaptertest");
    request.args = {"-i", "CV_NIC", "-a"};
    request.working_dir = dir_;
    request.env = {{"CV_NIC_SIM", rig.string()}};
    // Standard error goes into r.out together with standard output, in the order the lines were
    // written.
    request.merge_streams = true;
    const ProcessResult r = run_process(request);
    EXPECT_EQ(r.out, console_text("IO CONTROL FAILED = 0x2 \nInterface 'CV_NIC' is not valid\n"));
    EXPECT_EQ(r.status, exit_status(-1));
}

#ifndef _WIN32

// With no rig named, Linux runs on the built-in rig, which is the rig
// creator's default layout.
TEST_F(AdaptertestRun, BuiltInRigMatchesTheDefaultLayout) {
    // Expects exactly the output of DefaultRigAllTests, which runs on a rig mkrig made with no
    // options.
    const ProcessResult r = run({}, {"-a", "-i", "CV_NIC"}, "");
    EXPECT_EQ(r.out, kFiberReport + kReportStart + kAllPassed + kReportEnd);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, exit_status(0));
}

#endif

}  // namespace
}  // namespace cv::e2e
