// adapterctl's rules in-process: exit statuses from result codes, the
// progress texts, the sector lists, the IFACE forms.
#include <gtest/gtest.h>

#include "commands.h"
#include "outcome.h"
#include "port_inventory.h"
#include "progress_bar.h"

namespace cv::ctl {
namespace {

struct StatusCase {
    std::int32_t result;
    bool usage_error;
    int status;
};

class ExitStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatusTest, FollowsTheResultCode) {
    Outcome outcome;
    outcome.result = GetParam().result;
    outcome.usage_error = GetParam().usage_error;
    EXPECT_EQ(exit_status_of(outcome), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Codes, ExitStatusTest,
                         testing::Values(StatusCase{0, false, 0}, StatusCase{-1, false, 1}, StatusCase{-1, true, 2},
                                         StatusCase{0, true, 2}, StatusCase{1, false, 1}, StatusCase{5, false, 5},
                                         StatusCase{13, false, 13}, StatusCase{31, false, 31},
                                         StatusCase{2, false, 1},      // 2 is the usage error's alone
                                         StatusCase{256, false, 1},    // a driver status beyond a byte
                                         StatusCase{-5, false, 1}));

TEST(ProgressText, BarAndStageLines) {
    EXPECT_EQ(progress_line("Erasing flash", 50, 67),
              "Erasing flash                [###############...............]  50%  01:07");
    EXPECT_EQ(progress_line("Init", -3, 0), "Init                         [..............................]   0%  00:00");
    EXPECT_EQ(progress_line("Finished", 140, 5),
              "Finished                     [##############################] 100%  00:05");
    EXPECT_EQ(progress_line("A label far longer than the column it is given", 1, 0).substr(0, 29),
              "A label far longer than the  ");
    EXPECT_EQ(stage_line("update", "Updating flash", 12, 3), "update: Updating flash (12%, 00:03)");
}

TEST(SectorList, TextOfALists) {
    EXPECT_EQ(sector_list_text({}), "none");
    EXPECT_EQ(sector_list_text({5}), "5");
    EXPECT_EQ(sector_list_text({0, 62, 63}), "0, 62, 63");
}

TEST(Iface, NumberDeviceNameAndAdapterName) {
    std::vector<BoardEntry> boards(2);
    boards[0].ports = {{0, "CV_NIC", "Corvel 10G Fiber Network Adapter", 0, {}}};
    boards[1].ports = {{2, "CV_NIC2", "Corvel Twin 1G Network Adapter", 0, {}},
                       {3, "CV_NIC3", "Corvel Twin 1G Network Adapter #2", 1, {}}};
    EXPECT_EQ(resolve_iface("0", boards), 0);
    EXPECT_EQ(resolve_iface("3", boards), 3);
    EXPECT_EQ(resolve_iface("CV_NIC2", boards), 2);
    EXPECT_EQ(resolve_iface("Corvel Twin 1G Network Adapter #2", boards), 3);
    for (const char* refused : {"1", "4", "-1", "03", "CV_NIC1", "cv_nic2", "CV_NIC 2", "", "Corvel Twin 1G"})
        EXPECT_EQ(resolve_iface(refused, boards), -1) << refused;
    EXPECT_EQ(board_of(3, boards), &boards[1]);
    EXPECT_EQ(board_of(1, boards), nullptr);
}

}  // namespace
}  // namespace cv::ctl
