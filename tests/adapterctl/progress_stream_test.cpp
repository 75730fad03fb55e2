// The progress a changing command shows on standard error, as a program
// and an operator off a terminal see it: --progress=json gives one JSON
// object per line, per stage and percent, monotonic within each flow;
// plain lines name every stage the flow goes through, in order; the bar
// fits the width it is given.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "ctl_harness.h"

namespace cv::ctltest {
namespace {

using nlohmann::json;

constexpr int kFiberType = 11;
constexpr int kCableType = 15;

const std::vector<std::string> kUpdateStages = {
    "Init",           "Extracting Romimage", "Copying reserved area", "Calculating MD5",    "Backing up current flash",
    "Erasing flash",  "Updating flash",      "Verifying Flash MD5",   "Performing cleanup",
};
const std::vector<std::string> kRestoreStages = {"Checking backup", "Copying reserved area", "Erasing flash",
                                                 "Restoring flash", "Verifying flash"};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// One flow's course as its JSON lines told it.
struct FlowCourse {
    std::vector<std::string> stages;  // in the order first seen
    std::vector<json> lines;
    json end;  // the "end" line
};

// The key of a flow: its device and whether it was the rehearsal.
using FlowKey = std::pair<int, bool>;

// Parses every line of standard error that starts a JSON object; each must
// be a whole progress or end object, and within each flow the (stage
// number, percent) pairs never go back. Human lines are left alone.
std::map<FlowKey, FlowCourse> progress_courses(const std::string& err, const std::string& command) {
    std::map<FlowKey, FlowCourse> courses;
    for (const std::string& line : lines_of(err)) {
        if (line.empty() || line.front() != '{') {
            EXPECT_EQ(line.find("{\""), std::string::npos) << "JSON inside a human line: " << line;
            continue;
        }
        const json object = json::parse(line, nullptr, false);
        EXPECT_FALSE(object.is_discarded()) << line;
        if (object.is_discarded()) continue;
        EXPECT_EQ(object["command"], command) << line;
        FlowCourse& course = courses[{object["device"].get<int>(), object["rehearsal"].get<bool>()}];
        EXPECT_TRUE(course.end.is_null()) << "a line after the flow's end: " << line;
        if (object["type"] == "end") {
            course.end = object;
            continue;
        }
        EXPECT_EQ(object["type"], "progress") << line;
        if (!course.lines.empty()) {
            const json& last = course.lines.back();
            const auto before = std::make_pair(last["stage_number"].get<int>(), last["percent"].get<int>());
            const auto now = std::make_pair(object["stage_number"].get<int>(), object["percent"].get<int>());
            EXPECT_LT(before, now) << "went back or repeated: " << line;
            if (now.first != before.first) {
                EXPECT_EQ(now.second, 0) << "a stage starts at its own 0%: " << line;
            }
        }
        if (course.stages.empty() || course.stages.back() != object["stage"])
            course.stages.push_back(object["stage"].get<std::string>());
        course.lines.push_back(object);
    }
    return courses;
}

TEST(ProgressJson, UpdateAllGivesEachBoardsFlowInOrderBesideTheDocument) {
    const CtlHarness ctl("gap");
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    ctl.image(kCableType, "3.5.0", ctl.dir() / "images");
    const CtlRun r = ctl.json({"--yes", "--progress=json", "update", "--all", "--dir", "images"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    EXPECT_EQ(r.doc["boards"].size(), 2u);
    const auto courses = progress_courses(r.err, "update");
    // Each board is rehearsed before its own update: two flows a board.
    ASSERT_EQ(courses.size(), 4u) << r.err;
    for (const int device : {0, 2}) {
        EXPECT_EQ(courses.at({device, true}).stages, kUpdateStages) << device;
        EXPECT_EQ(courses.at({device, true}).end["result"], 0) << device;
        const FlowCourse& course = courses.at({device, false});
        EXPECT_EQ(course.stages, kUpdateStages) << device;
        EXPECT_EQ(course.lines.front()["stage_number"], 1);
        EXPECT_EQ(course.end["result"], 0);
        // Percents are shown as they go, not only where a poller looked.
        int full_stages = 0;
        for (const json& line : course.lines) full_stages += line["percent"] == 100;
        EXPECT_GE(full_stages, 3) << device;
    }
}

TEST(ProgressJson, RehearsalAndFailureAreTold) {
    const CtlHarness ctl("gap");
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    const CtlRun rehearsal = ctl.run({"--progress", "json", "update", "0", "--dir", "images", "--rehearse"});
    ASSERT_EQ(rehearsal.status, status_of(0)) << rehearsal.err;
    const auto rehearsed = progress_courses(rehearsal.err, "update");
    ASSERT_EQ(rehearsed.count({0, true}), 1u) << rehearsal.err;
    EXPECT_EQ(rehearsed.at({0, true}).stages, kUpdateStages);
    EXPECT_EQ(rehearsed.count({0, false}), 0u);

    const CtlRun failed = ctl.run({"--yes", "--progress=json", "update", "2", "--no-rehearse", "--dir", "images"});
    EXPECT_EQ(failed.status, status_of(16)) << failed.err;  // no image of the cable board
    const auto courses = progress_courses(failed.err, "update");
    ASSERT_EQ(courses.count({2, false}), 1u) << failed.err;
    EXPECT_EQ(courses.at({2, false}).end["result"], 16);
}

struct FlowCase {
    std::string name;
    std::string command;
    std::vector<std::string> args;
    std::vector<std::string> stages;
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class ProgressOfEachFlow : public testing::TestWithParam<FlowCase> {};

// Every changing command's flow: its stages named and in order, in JSON
// and as plain lines (off a terminal, the default), none missed.
TEST_P(ProgressOfEachFlow, NamesEveryStageInJsonAndPlainLines) {
    const FlowCase& c = GetParam();
    const CtlHarness ctl("gap");
    ctl.bootrom_files(kFiberType);
    ASSERT_EQ(ctl.run({"backup", "0", "before.bin"}).status, status_of(0));
    write_bytes(ctl.dir() / "sector62.bin", file_bytes(ctl.dir() / "before.bin").substr(0x3E0000, 0x10000));
    for (const bool as_json : {true, false}) {
        std::vector<std::string> args = {"--yes", as_json ? "--progress=json" : "--progress=plain", c.command};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CtlRun r = ctl.run(args);
        ASSERT_EQ(r.status, status_of(0)) << r.err;
        if (as_json) {
            const auto courses = progress_courses(r.err, c.command);
            ASSERT_EQ(courses.count({0, false}), 1u) << r.err;
            EXPECT_EQ(courses.at({0, false}).stages, c.stages);
            continue;
        }
        std::vector<std::string> shown;
        for (const std::string& line : lines_of(r.err))
            if (line.rfind(c.command + ": ", 0) == 0) shown.push_back(line.substr(0, line.find(" (")));
        std::vector<std::string> expected;
        for (const std::string& stage : c.stages) expected.push_back(c.command + ": " + stage);
        expected.push_back(c.command + ": Finished");
        EXPECT_EQ(shown, expected) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flows, ProgressOfEachFlow,
    testing::Values(FlowCase{"Restore", "restore", {"0", "before.bin"}, kRestoreStages},
                    FlowCase{"SetMac", "set-mac", {"0", "000CD70B1099"}, {"User area", "VPD area"}},
                    FlowCase{"UpdateBootrom",
                             "update-bootrom",
                             {"0", "bootrom.txt"},
                             {"Checking descriptor", "Writing boot ROM files", "Writing boot ROM version",
                              "Copying sector 0 to sector 63", "Calculating MD5", "Verifying boot ROM"}},
                    // A bare copy of the sector it holds: checked, nothing to write.
                    FlowCase{"JournalApply", "journal-apply", {"0", "sector62.bin"}, {"Checking journal"}}),
    [](const testing::TestParamInfo<FlowCase>& info) { return info.param.name; });

TEST(ProgressPlain, UpdateShowsEveryStageOnceWithItsOwnPercent) {
    const CtlHarness ctl("gap");
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    const CtlRun r = ctl.run({"--yes", "update", "0", "--no-rehearse", "--dir", "images"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    std::vector<std::string> stages;
    for (const std::string& line : lines_of(r.err)) {
        if (line.rfind("update: ", 0) != 0 || line.find("(0%, ") == std::string::npos) continue;
        stages.push_back(line.substr(8, line.find(" (") - 8));
    }
    EXPECT_EQ(stages, kUpdateStages) << r.err;
    EXPECT_NE(r.err.find("update: Finished (100%, "), std::string::npos) << r.err;
}

TEST(ProgressBar, EveryRedrawFitsTheColumnsGiven) {
    const CtlHarness ctl("gap");
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    const CtlRun r = ctl.run({"--yes", "--progress=bar", "update", "0", "--no-rehearse", "--dir", "images"},
                             {{"COLUMNS", "40"}});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    std::size_t redraws = 0;
    for (const std::string& line : lines_of(r.err)) {
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, '\r');) {
            const std::size_t erase = part.find("\x1b[K");
            if (erase == std::string::npos) continue;
            ++redraws;
            EXPECT_LE(erase, 39u) << part;
        }
    }
    EXPECT_GT(redraws, 0u) << r.err;
    EXPECT_NE(r.err.find("Finished"), std::string::npos) << r.err;
}

TEST(ProgressOption, UnknownModeIsAUsageError) {
    const CtlHarness ctl("gap");
    const CtlRun r = ctl.json({"--progress=fancy", "list"});
    EXPECT_EQ(r.status, status_of(2)) << r.err;
    EXPECT_EQ(r.doc["error"]["kind"], "usage");
}

}  // namespace
}  // namespace cv::ctltest
