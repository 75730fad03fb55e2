// update --rehearse (and set-mac --rehearse) as processes: a board that
// would fail the update is reported with the flow's result code and its
// flash stays byte-identical; on a healthy board the predicted sector list
// is what the real update then changes.
#include <gtest/gtest.h>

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
    const CtlRun r = ctl.json({"set-mac", "3", "000CD7AABBCC", "--rehearse"});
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
