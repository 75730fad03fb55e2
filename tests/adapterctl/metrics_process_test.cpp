// adapterctl metrics as a process on rigs made by mkrig: what each board
// and port reports, a board another program holds reported busy with the
// file still written, a name from the driver that is not UTF-8, no adapter
// at all, and an output that cannot be written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "board_claim_lock.h"
#include "ctl_harness.h"
#include "exposition_reader.h"
#include "platform_output.h"
#include "process_identity.h"

namespace cv::ctltest {
namespace {

using nlohmann::json;
using Labels = std::map<std::string, std::string>;

// Device and serial alone pick the gap rig's fiber board out of a family's series, although those
// series carry more labels.
const Labels kFiber{{"device", "0"}, {"serial", "MX7A0001"}};  // gap layout
// The same for the gap rig's cable board at device 2.
const Labels kCable{{"device", "2"}, {"serial", "CK5A0023"}};

// Replaces the first `from` after `anchor` in the rig's rig.txt.
void edit_rig(const CtlHarness& ctl, const std::string& anchor, const std::string& from, const std::string& to) {
    const fs::path path = ctl.rig() / "rig.txt";
    std::string text = file_bytes(path);
    // Searching from the anchor lets the same "temperature 45" text be changed per board. A
    // missing anchor passes npos as the start, so nothing is found and the assertion fails.
    const std::size_t at = text.find(from, text.find(anchor));
    // An ASSERT in a void helper ends only the helper, but the failure still counts against the
    // test.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    write_bytes(path, text);
}

// Wall-clock seconds since the epoch, the unit of the verify timestamp series.
std::int64_t seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(Metrics, ReportEveryBoardAndPortOfTheRig) {
    const CtlHarness ctl("gap");
    // 72 puts the fiber board in alarm and 76 puts the cable board in shutdown, as the state
    // checks below expect.
    edit_rig(ctl, "board fiber0", "temperature 45", "temperature 72");
    edit_rig(ctl, "board cable1", "temperature 45", "temperature 76");
    // With 0x10000-byte sectors, sector 16 starts at 0x10 * 0x10000 = 0x100000. Another 0x100
    // lands inside it, so the cable board reports exactly one bad sector.
    flip_bit(ctl.flash("cable1.flash"), 0x10 * 0x10000 + 0x100);  // sector 16
    // Taken before the run so that the verify timestamp can be bounded on both sides.
    const std::int64_t before = seconds_now();
    const CtlRun r = ctl.run({"metrics"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    const std::vector<SeriesLine> s = read_exposition(r.out);

    EXPECT_EQ(series_value(s, "corvel_adapter_up"), 1);
    EXPECT_EQ(series_value(s, "corvel_adapter_boards"), 2);
    EXPECT_EQ(series_value(s, "corvel_adapter_busy", kFiber), 0);
    EXPECT_EQ(series_value(s, "corvel_adapter_temperature_celsius", kFiber), 72);
    EXPECT_EQ(series_value(s, "corvel_adapter_temperature_celsius", kCable), 76);
    // Temperature state is one series per state: 1 for the current state and 0 for the others.
    Labels state{{"device", "0"}, {"state", "alarm"}};
    EXPECT_EQ(series_value(s, "corvel_adapter_temperature_state", state), 1);
    state["state"] = "normal";
    EXPECT_EQ(series_value(s, "corvel_adapter_temperature_state", state), 0);
    EXPECT_EQ(series_value(s, "corvel_adapter_temperature_state", {{"device", "2"}, {"state", "shutdown"}}), 1);

    // The flipped bit fails only the cable board's verification, while the fiber board still
    // verifies.
    EXPECT_EQ(series_value(s, "corvel_adapter_flash_verify_ok", kFiber), 1);
    EXPECT_EQ(series_value(s, "corvel_adapter_flash_verify_ok", kCable), 0);
    EXPECT_EQ(series_value(s, "corvel_adapter_flash_verify_result", kCable), 13);
    EXPECT_EQ(series_value(s, "corvel_adapter_flash_bad_sectors", kCable), 1);
    const std::optional<double> verified = series_value(s, "corvel_adapter_flash_verify_timestamp_seconds", kFiber);
    ASSERT_TRUE(verified);
    EXPECT_GE(*verified, double(before));
    EXPECT_LE(*verified, double(seconds_now()));

    EXPECT_EQ(series_value(s, "corvel_adapter_board_info",
                           {{"device", "2"}, {"device_name", "CV_NIC2"}, {"board_type", "15"},
                            {"board_type_name", "10G Cable"}, {"firmware", "3.4.120"}, {"bootrom", "1.2.7"},
                            {"running_firmware", "3.4.120"}}),
              1);
    // 3.4.120 as one number: 3, then 4 in three digits, then 120 in five. The result is 300400120,
    // so versions compare as plain numbers.
    EXPECT_EQ(series_value(s, "corvel_adapter_firmware_version_number", kFiber), 300400120);
    EXPECT_EQ(series_value(s, "corvel_adapter_link_up",
                           {{"device", "2"}, {"device_name", "CV_NIC2"}, {"port", "0"}, {"serial", "CK5A0023"},
                            {"interface", "Corvel 10G Cable Network Adapter"}, {"mac", "00:0C:D7:0F:20:01"}}),
              1);
    // Nothing of the boards changed but the bit the test flipped.
    EXPECT_EQ(ctl.json({"verify", "0"}).status, status_of(0));
}

TEST(Metrics, EveryPortOfAMultiPortBoardHasItsLinkAndTheBoardOneVerification) {
    const CtlHarness ctl("blades");
    const CtlRun r = ctl.run({"metrics"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    const std::vector<SeriesLine> s = read_exposition(r.out);
    for (const char* device : {"0", "1", "2", "3"})
        EXPECT_EQ(series_value(s, "corvel_adapter_link_up", {{"device", device}}), 1) << device;
    EXPECT_EQ(series_value(s, "corvel_adapter_flash_verify_ok", {{"serial", "MZ3C0007"}, {"device", "0"}}), 1);
    EXPECT_EQ(series_value(s, "corvel_adapter_flash_verify_ok", {{"serial", "VM4B0011"}, {"device", "2"}}), 1);
    // Verification is reported per board, so device 1, a further port of a board, has no series of
    // its own.
    EXPECT_EQ(series_value(s, "corvel_adapter_flash_verify_ok", {{"device", "1"}}), std::nullopt);
}

TEST(Metrics, ASensorThatCannotBeReadGivesNoTemperatureAndStateUnknown) {
    const CtlHarness ctl("fiber");
    // The sensor transfer never ends, so no temperature can be read. The run must still succeed.
    edit_rig(ctl, "board", "i2c_busy_reads 2", "i2c_busy_reads 100000");  // the transfer never ends
    const fs::path file = ctl.dir() / "corvel.prom";
    const CtlRun r = ctl.run({"metrics", "--output", file.string()});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    // With --output, the human output is only a one-line summary. console_text gives the
    // platform's form of the expected text.
    EXPECT_EQ(r.out, e2e::console_text("Metrics of 1 board written to " + file.string() + "\n"));
    const std::vector<SeriesLine> s = read_exposition(file_bytes(file));
    // No temperature series is written at all, and the state series marks unknown with 1.
    EXPECT_EQ(series_value(s, "corvel_adapter_temperature_celsius"), std::nullopt);
    EXPECT_EQ(series_value(s, "corvel_adapter_temperature_state", {{"state", "unknown"}}), 1);
    EXPECT_EQ(series_value(s, "corvel_adapter_temperature_state", {{"state", "normal"}}), 0);
    EXPECT_EQ(series_value(s, "corvel_adapter_flash_verify_ok"), 1);
}

TEST(Metrics, ABoardAnotherProgramHoldsIsBusyAndTheFileIsStillWritten) {
    const CtlHarness ctl("gap");
    const std::string cable_before = file_bytes(ctl.flash("cable1.flash"));
    // Holds device 2's board lock in this process under the owner name fleet_holder, as another
    // program would.
    const LockAttempt held = take_rig_board_lock(ctl.rig().string(), 2, {own_process_id(), "fleet_holder"},
                                                 std::chrono::steady_clock::now());
    ASSERT_NE(held.lock, nullptr) << held.error;
    // An old file sits at the output path, and the run must replace it even with a board busy.
    write_bytes(ctl.dir() / "corvel.prom", "old\n");
    const CtlRun r = ctl.json({"metrics", "--output", (ctl.dir() / "corvel.prom").string()},
                              {{"CV_BOARD_CLAIM_WAIT_MS", "50"}});
    EXPECT_EQ(r.status, status_of(0)) << r.err;
    // The busy board is listed in busy_devices and counted in board_count, but it is not an error:
    // status 0 and no error object.
    EXPECT_EQ(r.doc["busy_devices"], json::array({2}));
    EXPECT_EQ(r.doc["board_count"], 2);
    EXPECT_FALSE(r.doc.contains("error")) << r.doc.dump();
    EXPECT_NE(r.err.find("The board of CV_NIC2 is in use by fleet_holder"), std::string::npos) << r.err;

    const std::vector<SeriesLine> s = read_exposition(file_bytes(ctl.dir() / "corvel.prom"));
    EXPECT_EQ(series_value(s, "corvel_adapter_busy", {{"device", "2"}, {"device_name", "CV_NIC2"}}), 1);
    // A busy board gets only its busy series. Its verification and link series are left out.
    EXPECT_EQ(series_value(s, "corvel_adapter_flash_verify_ok", {{"device", "2"}}), std::nullopt);
    EXPECT_EQ(series_value(s, "corvel_adapter_link_up", {{"device", "2"}}), std::nullopt);
    // The other board is read as ever.
    EXPECT_EQ(series_value(s, "corvel_adapter_busy", kFiber), 0);
    EXPECT_EQ(series_value(s, "corvel_adapter_flash_verify_ok", kFiber), 1);
    EXPECT_EQ(file_bytes(ctl.flash("cable1.flash")), cable_before);
}

TEST(Metrics, AnAdapterNameThatIsNotUtf8IsWrittenAsValidUtf8) {
    const CtlHarness ctl("gap");
    // The new name mixes a Latin-1 byte with double quotes, a backslash and spaces, so repair and
    // escaping must act together.
    edit_rig(ctl, "board cable1", "name Corvel 10G Cable Network Adapter", "name Carte r\xE9seau \"10G\" \\ #2");
    const CtlRun r = ctl.run({"metrics"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    EXPECT_TRUE(is_valid_utf8(r.out));
    // In the raw text the byte becomes U+FFFD and the quotes and backslash are backslash-escaped.
    // Read back through read_exposition, the label holds the unescaped form.
    EXPECT_NE(r.out.find("interface=\"Carte r\xEF\xBF\xBDseau \\\"10G\\\" \\\\ #2\""), std::string::npos) << r.out;
    EXPECT_EQ(series_value(read_exposition(r.out), "corvel_adapter_link_up",
                           {{"interface", "Carte r\xEF\xBF\xBDseau \"10G\" \\ #2"}}),
              1);
}

// A rig that does not load is a driver that cannot be reached (4; 3 is a
// driver that reports no device): the file is written all the same.
TEST(Metrics, NoReachableAdapterGivesFourAndStillWritesUpZero) {
    const CtlHarness ctl("gap");
    // Without rig.txt the rig does not load. The tool reports this as an unreachable driver with
    // status 4 and still writes up 0 and boards 0.
    fs::remove(ctl.rig() / "rig.txt");  // a rig without boards
    const fs::path file = ctl.dir() / "corvel.prom";
    const CtlRun r = ctl.run({"metrics", "--output", file.string()});
    EXPECT_EQ(r.status, status_of(4)) << r.err;
    const std::vector<SeriesLine> s = read_exposition(file_bytes(file));
    EXPECT_EQ(series_value(s, "corvel_adapter_up"), 0);
    EXPECT_EQ(series_value(s, "corvel_adapter_boards"), 0);
    EXPECT_NE(r.err.find("the adapter driver cannot be reached"), std::string::npos) << r.err;
}

TEST(Metrics, AnOutputThatCannotBeWrittenGives125AndKeepsTheOldFile) {
    const CtlHarness ctl("gap");
    // A folder by the output's name: it cannot be replaced by a file.
    const fs::path folder = ctl.dir() / "corvel.prom";
    // A folder that is not empty stands at the output path, so no file can take its place. The
    // write fails with 125, and the folder and its file stay.
    fs::create_directories(folder);
    write_bytes(folder / "keep", "x");
    CtlRun r = ctl.json({"metrics", "--output", folder.string()});
    EXPECT_EQ(r.status, status_of(125)) << r.err;
    // value() yields null when error is missing. The check then fails with the document printed
    // instead of throwing.
    EXPECT_NE(r.doc.value("error", json()).dump().find("corvel.prom"), std::string::npos) << r.doc.dump();
    EXPECT_EQ(file_bytes(folder / "keep"), "x");
    // A folder that is gone.
    r = ctl.run({"metrics", "--output", (ctl.dir() / "gone" / "corvel.prom").string()});
    EXPECT_EQ(r.status, status_of(125)) << r.err;
    EXPECT_NE(r.out.find("adapterctl: metrics: cannot create"), std::string::npos) << r.out << r.err;
}

TEST(Metrics, WithJsonTheMetricsNeedAFile) {
    const CtlHarness ctl("gap");
    // --json without --output is refused as a usage error with status 2.
    const CtlRun r = ctl.run({"--json", "metrics"});
    EXPECT_EQ(r.status, status_of(2));
    EXPECT_NE(r.err.find("adapterctl: metrics --json needs --output FILE"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace cv::ctltest
