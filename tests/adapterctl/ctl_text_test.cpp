// adapterctl's rules in-process: exit statuses from result codes, the
// progress texts, the sector lists, the IFACE forms.
#include <gtest/gtest.h>

#include <cstring>

#include "commands.h"
#include "outcome.h"
#include "port_inventory.h"
#include "progress_bar.h"
#include "target_resolution.h"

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

BoardEntry board_with(std::vector<PortEntry> ports, const std::string& serial) {
    BoardEntry board;
    board.ports = std::move(ports);
    board.readable = true;
    std::memcpy(board.user_area.data() + kUaSerialNumber, serial.c_str(), serial.size() + 1);
    return board;
}

std::vector<BoardEntry> gap_rig() {
    return {board_with({{0, "CV_NIC", "Corvel 10G Fiber Network Adapter", 0, {0, 0x0C, 0xD7, 0x0B, 0x10, 0x01}}},
                       "MX7A0001"),
            board_with({{2, "CV_NIC2", "Corvel Twin 1G Network Adapter", 0, {0, 0x0C, 0xD7, 0x0C, 0x20, 0x01}},
                        {3, "CV_NIC3", "Corvel Twin 1G Network Adapter #2", 1, {0, 0x0C, 0xD7, 0x0C, 0x20, 0x02}}},
                       "TW2B0002")};
}

TEST(Iface, EveryFormNamesOnePortOrNone) {
    const std::vector<BoardEntry> boards = gap_rig();
    EXPECT_EQ(resolve_iface("0", boards).device, 0);
    EXPECT_EQ(resolve_iface("3", boards).device, 3);
    EXPECT_EQ(resolve_iface("CV_NIC2", boards).device, 2);
    EXPECT_EQ(resolve_iface("cv_nic2", boards).device, 2);
    EXPECT_EQ(resolve_iface("Corvel Twin 1G Network Adapter #2", boards).device, 3);
    EXPECT_EQ(resolve_iface("serial:TW2B0002", boards).device, 2);
    EXPECT_EQ(resolve_iface("mac:00:0c:d7:0c:20:02", boards).device, 3);
    for (const char* refused : {"1", "4", "-1", "03", "CV_NIC1", "CV_NIC 2", "", "Corvel Twin 1G", "serial:TW2B",
                                "mac:00:0C:D7:0C:20", "mac:", "serial:"}) {
        const IfaceTarget target = resolve_iface(refused, boards);
        EXPECT_EQ(target.device, -1) << refused;
        EXPECT_FALSE(target.error.empty()) << refused;
        EXPECT_TRUE(target.candidates.empty()) << refused;
    }
    EXPECT_EQ(board_of(3, boards), &boards[1]);
    EXPECT_EQ(board_of(1, boards), nullptr);
}

TEST(Iface, ANameOfTwoPortsIsRefusedWithBoth) {
    std::vector<BoardEntry> boards = gap_rig();
    boards[1].ports[1].adapter_name = "CV_NIC";  // also device 0's device name
    const IfaceTarget target = resolve_iface("CV_NIC", boards);
    EXPECT_EQ(target.device, -1);
    ASSERT_EQ(target.candidates.size(), 2u);
    EXPECT_EQ(target.candidates[0].device, 0);
    EXPECT_EQ(target.candidates[1].device, 3);
    EXPECT_EQ(target.candidates[1].board, 1);
    EXPECT_EQ(target.candidates[1].serial, "TW2B0002");
    EXPECT_EQ(target.error,
              "CV_NIC is ambiguous: it could mean CV_NIC (board 0, serial MX7A0001) and CV_NIC3 (board 1, serial "
              "TW2B0002); name the port by its device name");
}

// A board that could not be read may be a clone: serial: settles on no board
// while one is unread, and says which one holds it.
TEST(Iface, SerialWhileABoardIsUnread) {
    std::vector<BoardEntry> boards = gap_rig();
    boards[1].readable = false;
    boards[1].in_use = "the board is held by another program";
    const IfaceTarget target = resolve_iface("serial:MX7A0001", boards);
    EXPECT_EQ(target.device, -1);
    EXPECT_EQ(target.in_use, boards[1].in_use);
    EXPECT_NE(target.error.find("CV_NIC2 could not be read"), std::string::npos) << target.error;
    EXPECT_EQ(resolve_iface("mac:000CD70B1001", boards).device, 0);  // the driver's MAC needs no flash
}

TEST(MacText, ColonDashAndBareFormsOfEitherCase) {
    const MacAddress expected{0x00, 0x0C, 0xD7, 0xAB, 0x10, 0x99};
    for (const char* text : {"00:0C:D7:AB:10:99", "00-0c-d7-ab-10-99", "000CD7ab1099"}) {
        MacAddress mac{};
        EXPECT_TRUE(parse_mac_text(text, mac)) << text;
        EXPECT_EQ(mac, expected) << text;
    }
    for (const char* text : {"00:0C:D7:AB:10", "00:0C-D7:AB:10:99", "00.0C.D7.AB.10.99", "000CD7AB109G", "0:0C:D7:AB:10:99:",
                             "000CD7AB10990", ""}) {
        MacAddress mac{};
        EXPECT_FALSE(parse_mac_text(text, mac)) << text;
    }
}

}  // namespace
}  // namespace cv::ctl
