// The commands a fleet script repeats: update --if-newer / --if-different
// leave a current board alone (nothing written, not even a backup),
// --all --fail-fast stops at the first failing board, --skip-missing-image
// passes over a board the folder has no image for, verify FILE tells a bad
// board from a good one that differs from the file; and the staged update
// script, run twice on a three-board rig.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

#include "ctl_harness.h"
#include "platform_output.h"
#include "tool_location.h"

namespace cv::ctltest {
namespace {

using nlohmann::json;

// The board types romgen and mkrig take for the fiber and the cable boards of these rigs.
constexpr int kFiberType = 11;
constexpr int kCableType = 15;
// One 64 KiB sector, used to place a flipped bit inside a given sector.
constexpr std::uint32_t kSector = 0x10000;

// The full backups (flashbackup_*) in a folder.
std::vector<std::string> backups_in(const fs::path& dir) {
    // rfind at position 0 is a prefix test for flashbackup_.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("flashbackup_", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// ---- update --if-newer / --if-different on one board ---------------------------

struct SkipCase {
    std::string flag;
    std::string on_board;
    std::string of_image;
    bool skipped;
};

void PrintTo(const SkipCase& c, std::ostream* os) {
    *os << c.flag << ", board " << c.on_board << ", image " << c.of_image;
}

std::string case_name(const testing::TestParamInfo<SkipCase>& info) {
    // Drops the leading five characters "--if-" and turns non-alphanumerics into underscores, e.g.
    // --if-newer, 3.5.0, 3.5.0 gives newer_3_5_0_3_5_0.
    std::string name = info.param.flag.substr(5) + "_" + info.param.on_board + "_" + info.param.of_image;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class UpdateSkipTest : public testing::TestWithParam<SkipCase> {};

TEST_P(UpdateSkipTest, SkipsACurrentBoardWithoutWritingAndUpdatesTheOthers) {
    const SkipCase& c = GetParam();
    // One fiber board on device 0 carrying c.on_board as its firmware, in mkrig's
    // TYPE:SERIAL:DEVICES:FIRMWARE form.
    const CtlHarness ctl(RigBoards{{"11:MX7A0001:0:" + c.on_board}});
    ctl.image(kFiberType, c.of_image, ctl.dir() / "images");
    const std::string before = file_bytes(ctl.flash("fiber0.flash"));

    // --dir images is resolved against the run's working directory, the test directory the image
    // was copied into.
    const CtlRun r = ctl.json({"--yes", "update", "0", c.flag, "--dir", "images"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    EXPECT_EQ(r.doc["firmware_on_board"], c.on_board);
    EXPECT_EQ(r.doc["firmware_of_image"], c.of_image);
    // A skip must leave the flash byte for byte as it was and write neither a backup file nor a
    // backup_file key.
    if (c.skipped) {
        EXPECT_EQ(r.doc["skipped"], "already current");
        EXPECT_EQ(file_bytes(ctl.flash("fiber0.flash")), before);
        EXPECT_TRUE(backups_in(ctl.dir()).empty());
        EXPECT_FALSE(r.doc.contains("backup_file"));
        EXPECT_NE(r.err.find(e2e::console_text("CV_NIC: firmware " + c.on_board + " is current (image " + c.of_image +
                                               "); skipped\n")),
                  std::string::npos)
            << r.err;
    } else {
        EXPECT_FALSE(r.doc.contains("skipped"));
        // An update is checked by reading the firmware back with info, and it leaves exactly one
        // full backup.
        EXPECT_EQ(ctl.json({"info", "0"}).doc["firmware"], c.of_image);
        EXPECT_EQ(backups_in(ctl.dir()).size(), 1u);
    }
}

// 3.4.300 against 3.5.0 catches a comparison of the raw version words (the
// sub-version is their high half).
INSTANTIATE_TEST_SUITE_P(
    Versions, UpdateSkipTest,
    testing::Values(SkipCase{"--if-newer", "3.5.0", "3.5.0", true}, SkipCase{"--if-newer", "3.6.0", "3.5.0", true},
                    SkipCase{"--if-newer", "3.10.0", "3.9.0", true},
                    SkipCase{"--if-newer", "3.4.300", "3.5.0", false},
                    SkipCase{"--if-different", "3.5.0", "3.5.0", true},
                    SkipCase{"--if-different", "3.6.0", "3.5.0", false}),
    case_name);

// ---- --all: counts, --fail-fast, --skip-missing-image --------------------------------

// Fiber boards on devices 0 and 2, a cable board between them; the folder
// holds only the fiber image, so board 1 fails (its image is missing).
const RigBoards kFiberCableFiber{{"11:MX7A0001:0", "15:MK7A0002:1", "11:MX7A0003:2"}};

// Board 0 is updated, board 1 fails with 16 for its missing image, and board 2 is recorded as
// not_run with only its device and serial, its flash untouched.
TEST(UpdateAllFleet, FailFastStopsAtTheFirstFailingBoard) {
    const CtlHarness ctl(kFiberCableFiber);
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    const std::string third_before = file_bytes(ctl.flash("fiber2.flash"));

    const CtlRun r = ctl.json({"--yes", "update", "--all", "--fail-fast", "--dir", "images"});
    EXPECT_EQ(r.status, status_of(16)) << r.err;
    EXPECT_EQ(r.doc["result"], 16);
    // rfind at 0 checks that the message begins with the failing board's serial.
    EXPECT_EQ(r.doc["error"]["message"].get<std::string>().rfind("update of board MK7A0002: ", 0), 0u);
    ASSERT_EQ(r.doc["boards"].size(), 3u);
    EXPECT_EQ(r.doc["boards"][0]["result"], 0);
    EXPECT_EQ(r.doc["boards"][1]["exit_status"], 16);
    EXPECT_EQ(r.doc["boards"][2], (json{{"device", 2}, {"serial", "MX7A0003"}, {"not_run", true}}));
    EXPECT_EQ(r.doc["summary"],
              (json{{"boards", 3}, {"succeeded", 1}, {"skipped", 0}, {"failed", 1}, {"not_run", 1}}));
    EXPECT_EQ(file_bytes(ctl.flash("fiber2.flash")), third_before);
    EXPECT_NE(r.err.find("not run (--fail-fast)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(e2e::console_text("3 boards: 1 succeeded, 0 skipped, 1 failed, 1 not run\n")), std::string::npos)
        << r.err;
}

// With the skip flag board 1 is passed over with the image check's 16 kept in details, board 2 is
// still updated despite --fail-fast, and the run exits 0.
TEST(UpdateAllFleet, SkipMissingImagePassesOverTheBoardAndCarriesOn) {
    const CtlHarness ctl(kFiberCableFiber);
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    const std::string cable_before = file_bytes(ctl.flash("cable1.flash"));

    const CtlRun r =
        ctl.json({"--yes", "update", "--all", "--fail-fast", "--skip-missing-image", "--dir", "images"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    EXPECT_FALSE(r.doc.contains("error"));
    EXPECT_EQ(r.doc["boards"][1]["skipped"], "no image");
    EXPECT_EQ(r.doc["boards"][1]["details"]["image_check_result"], 16);
    EXPECT_EQ(r.doc["summary"],
              (json{{"boards", 3}, {"succeeded", 2}, {"skipped", 1}, {"failed", 0}, {"not_run", 0}}));
    EXPECT_EQ(file_bytes(ctl.flash("cable1.flash")), cable_before);
    EXPECT_EQ(ctl.json({"info", "2"}).doc["firmware"], "3.5.0");
    EXPECT_NE(r.err.find(e2e::console_text("CV_NIC1: no image for this board in images (result 16); skipped\n")),
              std::string::npos)
        << r.err;
}

// A board type without any image (27, the Twin 1G of the default rig) and
// a current board: no flow runs, only the decisions.
TEST(UpdateAllFleet, ABoardTypeWithoutImageFailsUnlessSkipped) {
    const CtlHarness ctl("default");
    ctl.image(kFiberType, "3.4.120", ctl.dir() / "images");
    const std::vector<std::string> update{"--yes", "update", "--all", "--if-newer", "--dir", "images"};

    const CtlRun failing = ctl.json(update);
    // The run's status is 27 here, against 16 for the cable board of the fiber-cable-fiber rig.
    EXPECT_EQ(failing.status, status_of(27)) << failing.err;
    EXPECT_EQ(failing.doc["boards"][0]["skipped"], "already current");
    EXPECT_EQ(failing.doc["boards"][1]["exit_status"], 27);

    std::vector<std::string> skipping = update;
    skipping.push_back("--skip-missing-image");
    const CtlRun skipped = ctl.json(skipping);
    EXPECT_EQ(skipped.status, status_of(0)) << skipped.err;
    EXPECT_EQ(skipped.doc["boards"][1]["skipped"], "no image");
    EXPECT_EQ(skipped.doc["boards"][1]["details"]["image_check_result"], 27);
    // Two skipped: the current board and the board without an image; neither run writes a backup.
    EXPECT_EQ(skipped.doc["summary"]["skipped"], 2);
    EXPECT_TRUE(backups_in(ctl.dir()).empty());
}

// ---- the flags' usage errors ---------------------------------------------------

struct FlagMisuse {
    std::vector<std::string> args;
    std::string message;
};

void PrintTo(const FlagMisuse& c, std::ostream* os) {
    for (const std::string& arg : c.args) *os << arg << ' ';
}

class FleetFlagMisuseTest : public testing::TestWithParam<FlagMisuse> {};

// Each misuse exits 2 with its message and leaves the flash as it was.
TEST_P(FleetFlagMisuseTest, IsAUsageErrorThatTouchesNothing) {
    const CtlHarness ctl("fiber");
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    const std::string before = file_bytes(ctl.flash("fiber0.flash"));
    const CtlRun r = ctl.json(GetParam().args);
    EXPECT_EQ(r.status, status_of(2)) << r.err;
    EXPECT_EQ(r.doc["error"]["message"], GetParam().message);
    EXPECT_EQ(file_bytes(ctl.flash("fiber0.flash")), before);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, FleetFlagMisuseTest,
    testing::Values(
        FlagMisuse{{"--yes", "update", "0", "--if-newer", "--if-different", "--dir", "images"},
                   "--if-newer and --if-different exclude each other"},
        FlagMisuse{{"--yes", "update", "0", "--fail-fast", "--dir", "images"}, "--fail-fast needs --all"},
        FlagMisuse{{"verify", "0", "--fail-fast"}, "--fail-fast needs --all"},
        FlagMisuse{{"--yes", "update", "0", "--skip-missing-image", "--dir", "images"},
                   "--skip-missing-image needs --all"}));

// ---- verify FILE -------------------------------------------------------------

// 0: the board verifies and equals the file; 6: it verifies but differs
// (the sectors named); 13: it fails its own check, whatever the file holds.
TEST(VerifyFile, TellsABadBoardFromOneThatDiffersFromTheFile) {
    const CtlHarness ctl("fiber");
    // own.bin is a backup of the board and so equals it; other.bin differs by one bit, byte 17 of
    // sector 5.
    ASSERT_EQ(ctl.run({"backup", "0", "own.bin"}).status, status_of(0));
    write_bytes(ctl.dir() / "other.bin", file_bytes(ctl.dir() / "own.bin"));
    flip_bit(ctl.dir() / "other.bin", 5 * kSector + 17);

    const CtlRun equal = ctl.json({"verify", "0", "own.bin"});
    EXPECT_EQ(equal.status, status_of(0)) << equal.err;
    EXPECT_EQ(equal.doc["differing_sectors"], json::array());
    EXPECT_EQ(equal.doc["file"], "own.bin");
    EXPECT_FALSE(equal.doc.contains("error"));

    const CtlRun differs = ctl.json({"verify", "0", "other.bin"});
    EXPECT_EQ(differs.status, status_of(6)) << differs.err;
    EXPECT_EQ(differs.doc["bad_sectors"], json::array());
    EXPECT_EQ(differs.doc["differing_sectors"], json::array({5}));
    EXPECT_EQ(differs.doc["error"]["kind"], "differs");
    EXPECT_EQ(differs.doc["identity"]["serial_differs"], false);
    const CtlRun human = ctl.run({"verify", "0", "other.bin"});
    // The human form reports the board's own digest check first, then the comparison with the file
    // part by part.
    EXPECT_EQ(human.out, e2e::console_text("CV_NIC: every sector matches its digest\nCompared with other.bin:\n"
                                           "Sectors that differ: 5\nSerial number: same\nMAC addresses: same\n"
                                           "VPD area: same\nReserved area: same\n"));

    // One flipped bit in sector 9 of the board itself makes verify exit 13 against either file, so
    // the board's own check outranks the comparison.
    flip_bit(ctl.flash("fiber0.flash"), 9 * kSector + 3);
    for (const char* file : {"own.bin", "other.bin"}) {
        const CtlRun bad = ctl.json({"verify", "0", file});
        EXPECT_EQ(bad.status, status_of(13)) << file << bad.err;
        EXPECT_EQ(bad.doc["bad_sectors"], json::array({9})) << file;
        EXPECT_EQ(bad.doc["error"]["kind"], "result") << file;
    }

    // An unreadable file is a usage error (2), not a verify result.
    const CtlRun missing = ctl.json({"verify", "0", "missing.bin"});
    EXPECT_EQ(missing.status, status_of(2));
    EXPECT_EQ(missing.doc["error"]["message"], "verify: missing.bin is not a readable 4 MiB file");
}

// ---- the staged update script --------------------------------------------------

#ifndef _WIN32
struct ScriptRun {
    std::string out;
    std::string err;
    std::uint32_t status;
};

// Runs scripts/fleet-update.sh with bash against this test's rig and the built adapterctl; images
// and fleet.json, the image folder and the report, are resolved in the test directory.
ScriptRun run_fleet_script(const CtlHarness& ctl, const std::vector<std::string>& options = {}) {
    e2e::ProcessRequest request;
    request.program = "/bin/bash";
    request.args = {(fs::path(CV_SOURCE_DIR) / "scripts" / "fleet-update.sh").string()};
    request.args.insert(request.args.end(), options.begin(), options.end());
    request.args.insert(request.args.end(), {"images", "fleet.json"});
    request.env = {{"CV_NIC_SIM", ctl.rig().string()}, {"ADAPTERCTL", e2e::tool_path("adapterctl").string()}};
    request.working_dir = ctl.dir();
    const e2e::ProcessResult result = e2e::run_process(request);
    return {result.out, result.err, result.status};
}

// Two boards that need the image and one that carries it already: the
// first run updates the two, the second changes no byte and exits 0.
TEST(FleetUpdateScript, UpdatesWhatNeedsItThenChangesNothing) {
    // Device 0 already carries 3.5.0; devices 1 and 2 start on older firmware (3.4.120 in the
    // expected output), and both a fiber and a cable image are given.
    const CtlHarness ctl(RigBoards{{"11:MX7A0001:0:3.5.0", "11:MX7A0002:1", "15:MK7A0003:2"}});
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    ctl.image(kCableType, "3.5.0", ctl.dir() / "images");
    const std::string current_before = file_bytes(ctl.flash("fiber0.flash"));

    const ScriptRun first = run_fleet_script(ctl);
    ASSERT_EQ(first.status, 0u) << first.out << first.err;
    EXPECT_NE(first.out.find("fleet-update: device 0 (MX7A0001): skipped: already current (firmware 3.5.0)\n"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("fleet-update: device 1 (MX7A0002): updated 3.4.120 -> 3.5.0, backup flashbackup_"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("fleet-update: 3 boards: 2 updated, 1 skipped, 0 failed, 0 not run\n"),
              std::string::npos)
        << first.out;
    // The current board is untouched and there are two backups, one per updated board.
    EXPECT_EQ(file_bytes(ctl.flash("fiber0.flash")), current_before);
    EXPECT_EQ(backups_in(ctl.dir()).size(), 2u);

    // Snapshots after the first run, so the second run can be shown to change no byte.
    const std::string flash[] = {file_bytes(ctl.flash("fiber0.flash")), file_bytes(ctl.flash("fiber1.flash")),
                                 file_bytes(ctl.flash("cable2.flash"))};
    const ScriptRun second = run_fleet_script(ctl);
    ASSERT_EQ(second.status, 0u) << second.out << second.err;
    EXPECT_NE(second.out.find("fleet-update: 3 boards: 0 updated, 3 skipped, 0 failed, 0 not run\n"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(file_bytes(ctl.flash("fiber0.flash")), flash[0]);
    EXPECT_EQ(file_bytes(ctl.flash("fiber1.flash")), flash[1]);
    EXPECT_EQ(file_bytes(ctl.flash("cable2.flash")), flash[2]);
    // Still two backups: the second run writes none.
    EXPECT_EQ(backups_in(ctl.dir()).size(), 2u);
    // The script's report file counts all three boards as skipped.
    const json report = json::parse(file_bytes(ctl.dir() / "fleet.json"));
    EXPECT_EQ(report["summary"]["skipped"], 3);
}

// A board that fails stops the script with adapterctl's status; the board
// after it is not run. With --skip-missing-image the board without an
// image is passed over and the run carries on.
TEST(FleetUpdateScript, StopsAtTheFirstFailureUnlessTheImageIsOnlyMissing) {
    const CtlHarness ctl(kFiberCableFiber);
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    // Without a cable image board 1 fails with 16, the script exits with that status, board 2 is
    // reported as not run, and adapterctl's message goes to standard error.
    const ScriptRun run = run_fleet_script(ctl);
    EXPECT_EQ(run.status, 16u) << run.out << run.err;
    EXPECT_NE(run.out.find("fleet-update: device 1 (MK7A0002): FAILED with exit status 16: "), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("fleet-update: device 2 (MX7A0003): not run (stopped at the first failure)\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("fleet-update: adapterctl exited with 16: update of board MK7A0002: "), std::string::npos)
        << run.err;

    // Board 0 was updated by the run above and is now current, board 1 is passed over for its
    // missing image and board 2 is updated, giving 1 updated and 2 skipped.
    const ScriptRun skipping = run_fleet_script(ctl, {"--skip-missing-image"});
    EXPECT_EQ(skipping.status, 0u) << skipping.out << skipping.err;
    EXPECT_NE(skipping.out.find("fleet-update: 3 boards: 1 updated, 2 skipped, 0 failed, 0 not run\n"),
              std::string::npos)
        << skipping.out;
}
#endif

}  // namespace
}  // namespace cv::ctltest
