// The rules of the progress course and the bar's fit, in-process: stages
// numbered in the order entered, percents that never go back within a
// stage, the closing stage left to the result line, a bar that never
// reaches the terminal's last column.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "progress_bar.h"
#include "progress_course.h"

namespace cv::ctl {
namespace {

ProgressEvent stage(const char* label) { return {ProgressEvent::Kind::stage, label, 0}; }
ProgressEvent percent(int value) { return {ProgressEvent::Kind::percent, {}, value}; }

TEST(ProgressCourse, NumbersStagesAndKeepsPercentsFromGoingBack) {
    ProgressCourse course;
    EXPECT_EQ(course.hear(percent(40)), ProgressChange::none);  // before any stage
    EXPECT_EQ(course.hear(stage("Erasing flash")), ProgressChange::stage);
    EXPECT_EQ(course.point().percent, 0);  // not the record's 40
    EXPECT_EQ(course.hear(percent(60)), ProgressChange::percent);
    EXPECT_EQ(course.hear(percent(30)), ProgressChange::none);  // a second pass within the stage
    EXPECT_EQ(course.hear(percent(160)), ProgressChange::percent);
    EXPECT_EQ(course.point().percent, 100);
    EXPECT_EQ(course.hear(stage("Erasing flash")), ProgressChange::none);  // announced again
    EXPECT_EQ(course.hear(stage("Updating flash")), ProgressChange::stage);
    EXPECT_EQ(course.hear(stage("Finished")), ProgressChange::none);
    EXPECT_EQ(course.point().stage_number, 2);
    EXPECT_EQ(course.point().stage, "Updating flash");
    EXPECT_EQ(course.point().percent, 0);
}

TEST(ProgressCourse, JsonLinesAreWholeObjects) {
    const std::string line = progress_json_line("update", 2, true, {3, "Calculating MD5", 42});
    EXPECT_EQ(line,
              R"({"type":"progress","command":"update","device":2,"stage":"Calculating MD5","stage_number":3,)"
              R"("percent":42,"rehearsal":true})");
    EXPECT_EQ(nlohmann::json::parse(progress_end_json_line("restore", 0, false, 20))["result"], 20);
}

class BarWidth : public testing::TestWithParam<int> {};

TEST_P(BarWidth, NeverReachesTheLastColumn) {
    const int columns = GetParam();
    for (const char* label : {"Init", "Saving primary image to secondary space", "Rehearsal: Backing up current flash"}) {
        const std::string line = progress_line(label, 42, 75, columns);
        EXPECT_LE(line.size(), std::size_t(columns - 1)) << columns << " " << line;
        if (columns >= 30) {
            EXPECT_NE(line.find(" 42%  01:15"), std::string::npos) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Columns, BarWidth, testing::Values(20, 30, 40, 50, 74, 80, 200));

TEST(BarWidthDefault, EightyColumnsKeepTheFullBar) {
    EXPECT_EQ(progress_line("Erasing flash", 50, 67, 80), progress_line("Erasing flash", 50, 67));
    EXPECT_EQ(progress_line("Init", 0, 0, 40), "Init                [.....]   0%  00:00");
}

}  // namespace
}  // namespace cv::ctl
