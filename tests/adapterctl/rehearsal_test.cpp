// Rehearsals as processes: a board that would fail the update is reported
// with the flow's result code and its flash stays byte-identical; on a
// healthy board the predicted sector list is what the real update then
// changes. Every changing command rehearses before its real run by
// default, off a terminal too, and stops there when the rehearsal fails;
// --rehearse-only (--rehearse) stops there in any case.
#include <gtest/gtest.h>

#include <functional>

#include "ctl_harness.h"
#include "tool_location.h"

namespace cv::ctltest {
namespace {

using nlohmann::json;

const std::string kFiberFlash = "fiber0.flash";  // gap layout, device 0
const std::string kCableFlash = "cable1.flash";  // gap layout, device 2
constexpr int kFiberType = 11;
constexpr int kCableType = 15;

enum class Images { none, own, other_type_under_own_name };

struct FailureCase {
    const char* name;
    Images images;
    std::vector<e2e::EnvChange> env;
    int flow_result;  // on the clone
    int result;       // of the run
};

class RehearsalFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(RehearsalFailureTest, ReportsTheFlowsResultAndLeavesTheBoard) {
    const FailureCase& c = GetParam();
    const CtlHarness ctl("gap");
    fs::create_directories(ctl.dir() / "images");
    if (c.images == Images::own) ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    if (c.images == Images::other_type_under_own_name) {
        const fs::path cable = ctl.image(kCableType, "3.5.0", ctl.dir() / "other");
        fs::copy_file(cable, ctl.dir() / "images" / "fiber_romimage");
    }
    const std::string fiber = file_bytes(ctl.flash(kFiberFlash));
    const std::string cable = file_bytes(ctl.flash(kCableFlash));
    std::vector<e2e::EnvChange> env = c.env;
    env.push_back({"BASEDIR", std::nullopt});
    const CtlRun r = ctl.json({"update", "0", "--dir", "images", "--rehearse"}, env);
    EXPECT_EQ(r.status, status_of(c.result == -1 ? 1 : c.result)) << r.err;
    EXPECT_EQ(r.doc["rehearsal"]["ran"], true);
    EXPECT_EQ(r.doc["rehearsal"]["result"], c.flow_result);
    EXPECT_EQ(r.doc["result"], c.result);
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), fiber);
    EXPECT_EQ(file_bytes(ctl.flash(kCableFlash)), cable);
    if (c.images == Images::other_type_under_own_name) {
        EXPECT_EQ(r.doc["rehearsal"]["board_type_kept"], false);
    }
    for (const auto& entry : fs::directory_iterator(ctl.dir()))
        EXPECT_NE(entry.path().filename().string().rfind("flashbackup", 0), 0u) << "a rehearsal wrote " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Boards, RehearsalFailureTest,
    testing::Values(FailureCase{"NoMatchingImage", Images::none, {}, 16, 16},
                    // The flow itself takes the image; the rehearsal sees the board type change.
                    FailureCase{"ImageOfAnotherBoardType", Images::other_type_under_own_name, {}, 0, 31},
                    FailureCase{"FlashFailsToErase", Images::own, {{"CV_REHEARSAL_FAULT", "erase"}}, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// A run the rehearsal refuses: with --rehearse-only and by default (with
// --yes, no terminal), the same status, the board and its identity as they
// were.
struct RefusedRunCase {
    const char* name;
    std::function<void(const CtlHarness&)> prepare;
    std::vector<std::string> args;
    int status;
    const char* lost;  // the rehearsal's field that tells what the run would lose
};

class RefusedByTheRehearsalTest : public testing::TestWithParam<RefusedRunCase> {};

TEST_P(RefusedByTheRehearsalTest, StopsTheRunWithTheRehearsalsStatus) {
    const RefusedRunCase& c = GetParam();
    const CtlHarness ctl("gap");
    c.prepare(ctl);
    const std::string fiber = file_bytes(ctl.flash(kFiberFlash));
    const std::string cable = file_bytes(ctl.flash(kCableFlash));
    for (const char* how : {"--rehearse-only", "--yes"}) {
        SCOPED_TRACE(how);
        std::vector<std::string> args = c.args;
        args.push_back(how);
        const CtlRun r = ctl.json(args);
        EXPECT_EQ(r.status, status_of(c.status)) << r.err;
        EXPECT_EQ(r.doc["rehearsal"]["ran"], true);
        if (*c.lost != 0) {
            EXPECT_EQ(r.doc["rehearsal"][c.lost], false);
        }
        EXPECT_EQ(lf_lines(r.err).find("The rehearsal failed: the board was not changed.\n") != std::string::npos,
                  std::string(how) == "--yes")
            << r.err;
        EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), fiber);
        EXPECT_EQ(file_bytes(ctl.flash(kCableFlash)), cable);
    }
    const json info = ctl.json({"info", "0"}).doc;
    EXPECT_EQ(info["board_type"], kFiberType);
    EXPECT_EQ(info["macs"], json::array({"00:0C:D7:0B:10:01"}));
}

// An image of the cable board under the fiber board's image name.
void mislabelled_image(const CtlHarness& ctl) {
    const fs::path cable = ctl.image(kCableType, "3.5.0", ctl.dir() / "other");
    fs::create_directories(ctl.dir() / "images");
    fs::copy_file(cable, ctl.dir() / "images" / "fiber_romimage");
}
// The fiber board's ROM image taken for a backup: it holds no MAC address.
void rom_image_as_backup(const CtlHarness& ctl) {
    fs::copy_file(ctl.image(kFiberType, "3.5.0", ctl.dir() / "images"), ctl.dir() / "rom.bin");
}
// A bare copy of sector 62 with another serial number.
void foreign_sector_62(const CtlHarness& ctl) {
    std::string sector = file_bytes(ctl.flash(kFiberFlash)).substr(0x3E0000, 0x10000);
    sector[0x8000 + 0x81C] = 'Z';
    write_bytes(ctl.dir() / "other.bin", sector);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RefusedByTheRehearsalTest,
    testing::Values(RefusedRunCase{"MislabelledImage", mislabelled_image, {"update", "0", "--dir", "images"}, 31,
                                   "board_type_kept"},
                    RefusedRunCase{"RomImageRestored", rom_image_as_backup, {"restore", "0", "rom.bin"}, 5, ""},
                    RefusedRunCase{"ForeignJournal", foreign_sector_62, {"journal-apply", "0", "other.bin"}, 5, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// journal-apply rehearses on a copy of the journal: the journal named by
// a path outside the working folder stays where it is, and the rehearsal
// shows the sectors the write would change.
TEST(Rehearsal, JournalApplyRehearsesOnACopyOfTheJournal) {
    const CtlHarness ctl("gap");
    const std::string before = file_bytes(ctl.flash(kFiberFlash));
    fs::create_directories(ctl.dir() / "kept");
    const fs::path journal = ctl.dir() / "kept" / "sector62.bin";
    write_bytes(journal, before.substr(0x3E0000, 0x10000));
    const CtlRun r = ctl.json({"--yes", "journal-apply", "0", journal.string()});
    EXPECT_EQ(r.status, status_of(0)) << r.err;
    EXPECT_EQ(r.doc["rehearsal"]["ran"], true);
    EXPECT_EQ(r.doc["rehearsal"]["result"], 0);
    EXPECT_EQ(r.doc["rehearsal"]["changed_sectors"], json::array());
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), before);
}

// Two boards of two types in one rig, each with an image of its own
// version: each board is rehearsed before its own run, and each document
// names its own image's version, not the board's before it.
TEST(Rehearsal, UpdateAllRehearsesEachBoardAndShowsItsOwnImagesVersion) {
    const CtlHarness ctl("gap");
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    ctl.image(kCableType, "3.6.2", ctl.dir() / "images");
    const CtlRun r = ctl.json({"--yes", "update", "--all", "--dir", "images"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    ASSERT_EQ(r.doc["boards"].size(), 2u);
    const char* versions[2] = {"3.5.0", "3.6.2"};
    for (int board = 0; board < 2; ++board) {
        const json& details = r.doc["boards"][board]["details"];
        EXPECT_EQ(details["firmware_of_image"], versions[board]) << "board " << board;
        EXPECT_EQ(details["rehearsal"]["result"], 0) << "board " << board;
        EXPECT_EQ(details["rehearsal"]["identity_kept"], true) << "board " << board;
    }
    EXPECT_EQ(ctl.json({"info", "0"}).doc["firmware"], "3.5.0");
    EXPECT_EQ(ctl.json({"info", "2"}).doc["firmware"], "3.6.2");
}

// After set-mac the driver reports the old address until it loads again;
// only the MAC journal set-mac kept in the working folder ties the board's
// new backup to it. The rehearsal takes that journal along, so it predicts
// the real restore instead of refusing the board's own backup.
TEST(Rehearsal, RestoreAfterSetMacTakesTheMacJournalAlong) {
    const CtlHarness ctl("gap");
    ASSERT_EQ(ctl.json({"--yes", "set-mac", "0", "000CD7AABBCC"}).status, status_of(0));
    fs::create_directories(ctl.dir() / "backups");  // not the folder of the journal
    ASSERT_EQ(ctl.json({"backup", "0", "backups/after-set-mac.bin"}).status, status_of(0));
    const std::string before = file_bytes(ctl.flash(kFiberFlash));

    const CtlRun r = ctl.json({"restore", "0", "backups/after-set-mac.bin", "--rehearse"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    EXPECT_EQ(r.doc["rehearsal"]["result"], 0);
    EXPECT_EQ(r.doc["rehearsal"]["macs_kept"], true);
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), before);
}

TEST(Rehearsal, PredictsTheSectorsTheRealUpdateChanges) {
    const CtlHarness ctl("gap");
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    const std::string before = file_bytes(ctl.flash(kFiberFlash));
    const CtlRun rehearsal = ctl.json({"update", "CV_NIC", "--dir", "images", "--rehearse"});
    ASSERT_EQ(rehearsal.status, status_of(0)) << rehearsal.err;
    const json& report = rehearsal.doc["rehearsal"];
    EXPECT_EQ(report["identity_kept"], true);
    EXPECT_EQ(report["stages"].front(), "0/9 - Init");
    EXPECT_EQ(report["stages"].back(), "9/9 - Finished");
    EXPECT_EQ(report["backup_file"].get<std::string>().rfind("flashbackup_MX7A0001_v3.4.120_", 0), 0u);
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), before);

    ASSERT_EQ(ctl.json({"--yes", "update", "0", "--dir", "images", "--no-rehearse"}).status, status_of(0));
    const std::vector<int> changed = changed_sectors(before, file_bytes(ctl.flash(kFiberFlash)));
    EXPECT_FALSE(changed.empty());
    EXPECT_EQ(report["changed_sectors"].get<std::vector<int>>(), changed);
}

TEST(Rehearsal, MacProgrammingChangesSector62AndKeepsTheOtherSlots) {
    const CtlHarness ctl("blades");
    const std::string before = file_bytes(ctl.flash("bladeb1.flash"));
    const CtlRun r = ctl.json({"set-mac", "3", "000CD7AABBCC", "--rehearse-only"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    EXPECT_EQ(r.doc["rehearsal"]["changed_sectors"], json::array({62}));
    EXPECT_EQ(r.doc["rehearsal"]["identity_kept"], true);
    EXPECT_EQ(file_bytes(ctl.flash("bladeb1.flash")), before);
}

#ifndef _WIN32
// adapterctl started in a working folder removed under it: a shell makes
// the folder, enters it, removes it and becomes adapterctl.
CtlRun run_in_removed_folder(const CtlHarness& ctl, const std::vector<std::string>& args) {
    e2e::ProcessRequest request;
    request.program = "/bin/sh";
    request.args = {"-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\" \"$@\"",
                    e2e::tool_path("adapterctl").string(), "--json"};
    request.args.insert(request.args.end(), args.begin(), args.end());
    request.env = {{"CV_NIC_SIM", ctl.rig().string()}};
    request.working_dir = ctl.dir();
    const e2e::ProcessResult result = e2e::run_process(request);
    CtlRun run{result.out, result.err, result.status, json::parse(result.out, nullptr, false)};
    EXPECT_FALSE(run.doc.is_discarded()) << "not one JSON document:\n" << run.out << run.err;
    return run;
}

TEST(RemovedWorkingFolder, TheRehearsalSaysItTakesNoFileAndTheRunStopsWith16) {
    const CtlHarness ctl("gap");
    const fs::path images = ctl.image(kFiberType, "3.5.0", ctl.dir() / "images").parent_path();
    const std::string fiber = file_bytes(ctl.flash(kFiberFlash));
    const std::string log = (ctl.dir() / "run.log").string();
    const CtlRun r = run_in_removed_folder(ctl, {"--log", log, "update", "0", "--dir", images.string(), "--rehearse"});
    EXPECT_EQ(r.status, status_of(16)) << r.err;
    EXPECT_EQ(r.doc["result"], 16);
    EXPECT_EQ(r.doc["rehearsal"]["result"], 0);
    EXPECT_EQ(r.doc["rehearsal"]["working_directory_writable"], false);
    EXPECT_NE(r.err.find("  but the working directory takes no new file\n"), std::string::npos) << r.err;
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), fiber);

    // A log named relative to the folder that is gone: refused, not a crash.
    const CtlRun relative_log = run_in_removed_folder(ctl, {"--log", "run.log", "list"});
    EXPECT_EQ(relative_log.status, status_of(2)) << relative_log.err;
    EXPECT_TRUE(relative_log.doc.is_object() && relative_log.doc["meaning"] == "usage error") << relative_log.out;
}
#endif

}  // namespace
}  // namespace cv::ctltest
