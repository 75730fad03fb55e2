// adapterctl's rules in-process: exit statuses from result codes, the
// progress texts, the sector lists, the IFACE forms.
#include <gtest/gtest.h>

#include <cstring>

#include "adapter_presence.h"
#include "adapter_selection.h"
#include "commands.h"
#include "document_text.h"
#include "outcome.h"
#include "port_inventory.h"
#include "session.h"
#include "progress_bar.h"
#include "rig.h"
#include "target_resolution.h"
#include "transport.h"
#include "transport_sim.h"

namespace cv::ctl {
namespace {

// One row of the exit-status table: the result code, whether it was a usage error, and the status
// expected.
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

// The rows' rule: a usage error exits 2 whatever the result; result 0 exits 0; the codes listed
// here as themselves (1, 5, 7, 9, 13, 18, 20, 21, 23, 31) pass through; any other code, negative,
// 2, one of the own statuses or beyond a byte, exits 1.
INSTANTIATE_TEST_SUITE_P(Codes, ExitStatusTest,
                         testing::Values(StatusCase{0, false, 0}, StatusCase{-1, false, 1}, StatusCase{-1, true, 2},
                                         StatusCase{0, true, 2}, StatusCase{1, false, 1}, StatusCase{5, false, 5},
                                         StatusCase{13, false, 13}, StatusCase{31, false, 31},
                                         StatusCase{2, false, 1},      // 2 is the usage error's alone
                                         StatusCase{256, false, 1},    // a driver status beyond a byte
                                         StatusCase{-5, false, 1}, StatusCase{9, false, 9},
                                         StatusCase{18, false, 18}, StatusCase{7, false, 7},
                                         StatusCase{20, false, 20}, StatusCase{21, false, 21},
                                         StatusCase{23, false, 23}, StatusCase{1, false, 1},
                                         // statuses of their own: never a driver status passed through
                                         StatusCase{3, false, 1}, StatusCase{4, false, 1}, StatusCase{6, false, 1},
                                         StatusCase{8, false, 1}, StatusCase{17, false, 1},
                                         StatusCase{19, false, 1}, StatusCase{22, false, 1},
                                         StatusCase{32, false, 1}, StatusCase{125, false, 1}));

// A rig without a board, and one that could not be loaded: list says which
// with 3 or 4, in its document too.
struct NoBoardCase {
    // Whether the rig is marked unreachable rather than simply empty.
    bool unreachable;
    int status;
    const char* kind;
};

class NoBoardTest : public testing::TestWithParam<NoBoardCase> {
protected:
    // Installs an empty simulated rig for this test; set_unreachable makes it one that could not
    // be loaded.
    void SetUp() override {
        auto rig = std::make_unique<cvsim::Rig>();
        if (GetParam().unreachable) rig->set_unreachable();
        cvsim::set_active_rig_for_tests(std::move(rig));
        testing::internal::CaptureStdout();
        // Probes once with standard output captured and discarded, so the probe's text stays out
        // of the test's output; the result is ignored.
        static_cast<void>(probe_devices(session_));
        testing::internal::GetCapturedStdout();
    }
    // Clears the rig so later tests do not see it.
    void TearDown() override { cvsim::set_active_rig_for_tests(nullptr); }

    // The simulator on every platform (Windows would choose the driver).
    Session session_{sim_transport()};
};

TEST_P(NoBoardTest, ListSaysWhyItFoundNothing) {
    Context ctx{session_};
    ctx.inv.command = "list";
    ctx.inv.json = true;
    // The inventory comes first because driver_unreachable judges from it.
    ctx.boards = board_inventory(session_);
    ctx.driver_unreachable = driver_unreachable(ctx.session, ctx.boards);
    const Outcome outcome = run_command(ctx);
    EXPECT_EQ(exit_status_of(outcome), GetParam().status);
    const nlohmann::json doc = document_of(ctx.inv, outcome);
    EXPECT_EQ(doc["boards"], nlohmann::json::array());
    EXPECT_EQ(doc["error"]["kind"], GetParam().kind);
    // The same context reused for verify of port 0 shows that a command naming a port exits with
    // the same 3 or 4 as list.
    ctx.inv.command = "verify";
    ctx.inv.iface = "0";
    EXPECT_EQ(exit_status_of(run_command(ctx)), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Rigs, NoBoardTest,
                         testing::Values(NoBoardCase{false, 3, "no_adapter"}, NoBoardCase{true, 4, "unreachable"}),
                         [](const auto& info) { return info.param.unreachable ? "Unreachable" : "Empty"; });

TEST(DocumentText, InvalidBytesReplacedAndKeptAsHex) {
    EXPECT_TRUE(is_utf8("plain \xC3\xA9 \xF0\x9F\x98\x80"));
    // Each rejected string is printed as hex on failure.
    for (const char* bad : {"\xE9", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xFF"})
        EXPECT_FALSE(is_utf8(bad)) << hex_text(bad);
    // Each invalid byte gets its own replacement sequence, so the broken two-byte tail after b
    // yields two replacements.
    EXPECT_EQ(utf8_text("a\xE9" "b\xE2\x82"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
    // Strings with invalid bytes keep the replaced text and gain a sibling key with _hex appended,
    // holding the original bytes in lowercase hex; a valid string gets no such key, an array gets
    // an array of hex strings, and nested objects are walked too.
    const nlohmann::json doc = utf8_document({{"name", "r\xE9" "seau"},
                                              {"ok", "fine"},
                                              {"files", {"a", "\xFF"}},
                                              {"nested", nlohmann::json::object({{"path", "\xE9"}})}});
    EXPECT_EQ(doc["name"], "r\xEF\xBF\xBD" "seau");
    // The hex covers all six original bytes of the value, not only the invalid one.
    EXPECT_EQ(doc["name_hex"], "72e9736561" "75");
    EXPECT_FALSE(doc.contains("ok_hex"));
    EXPECT_EQ(doc["files_hex"], nlohmann::json::array({"61", "ff"}));
    EXPECT_EQ(doc["nested"]["path_hex"], "e9");
    // dump throws on invalid UTF-8, so this shows the whole document is printable.
    EXPECT_NO_THROW(static_cast<void>(doc.dump()));
}

TEST(ProgressText, BarAndStageLines) {
    // The label is padded to 29 columns, then a 30-cell bar (50% fills 15 cells), the percent in 3
    // columns, and the seconds as mm:ss (67 s is 01:07).
    EXPECT_EQ(progress_line("Erasing flash", 50, 67),
              "Erasing flash                [###############...............]  50%  01:07");
    // The percent is clamped to 0..100: -3 shows 0% and 140 shows 100%.
    EXPECT_EQ(progress_line("Init", -3, 0), "Init                         [..............................]   0%  00:00");
    EXPECT_EQ(progress_line("Finished", 140, 5),
              "Finished                     [##############################] 100%  00:05");
    // A long label is cut so the 29-column field still ends in a space before the bar.
    EXPECT_EQ(progress_line("A label far longer than the column it is given", 1, 0).substr(0, 29),
              "A label far longer than the  ");
    EXPECT_EQ(stage_line("update", "Updating flash", 12, 3), "update: Updating flash (12%, 00:03)");
}

TEST(SectorList, TextOfALists) {
    // An empty list reads "none"; others are joined by a comma and a space.
    EXPECT_EQ(sector_list_text({}), "none");
    EXPECT_EQ(sector_list_text({5}), "5");
    EXPECT_EQ(sector_list_text({0, 62, 63}), "0, 62, 63");
}

// A readable board whose user area holds `serial` and its terminating NUL at kUaSerialNumber.
BoardEntry board_with(std::vector<PortEntry> ports, const std::string& serial) {
    BoardEntry board;
    board.ports = std::move(ports);
    board.readable = true;
    std::memcpy(board.user_area.data() + kUaSerialNumber, serial.c_str(), serial.size() + 1);
    return board;
}

// Devices 0, 2 and 3 with no device 1, so plain numbers meet a gap; the second board carries two
// ports.
std::vector<BoardEntry> gap_rig() {
    return {board_with({{0, "CV_NIC", "Corvel 10G Fiber Network Adapter", 0, {0, 0x0C, 0xD7, 0x0B, 0x10, 0x01}}},
                       "MX7A0001"),
            board_with({{2, "CV_NIC2", "Corvel Twin 1G Network Adapter", 0, {0, 0x0C, 0xD7, 0x0C, 0x20, 0x01}},
                        {3, "CV_NIC3", "Corvel Twin 1G Network Adapter #2", 1, {0, 0x0C, 0xD7, 0x0C, 0x20, 0x02}}},
                       "TW2B0002")};
}

TEST(Iface, EveryFormNamesOnePortOrNone) {
    const std::vector<BoardEntry> boards = gap_rig();
    // Accepted forms: a device number, a device name in any case, a full adapter name, serial: of
    // a board (its first port, device 2), and mac: of a port.
    EXPECT_EQ(resolve_iface("0", boards).device, 0);
    EXPECT_EQ(resolve_iface("3", boards).device, 3);
    EXPECT_EQ(resolve_iface("CV_NIC2", boards).device, 2);
    EXPECT_EQ(resolve_iface("cv_nic2", boards).device, 2);
    EXPECT_EQ(resolve_iface("Corvel Twin 1G Network Adapter #2", boards).device, 3);
    EXPECT_EQ(resolve_iface("serial:TW2B0002", boards).device, 2);
    EXPECT_EQ(resolve_iface("mac:00:0c:d7:0c:20:02", boards).device, 3);
    // Refused: absent numbers, a leading zero, names that match no port or only partly, serial and
    // MAC prefixes, and empty values; each gives an error but no candidates.
    for (const char* refused : {"1", "4", "-1", "03", "CV_NIC1", "CV_NIC 2", "", "Corvel Twin 1G", "serial:TW2B",
                                "mac:00:0C:D7:0C:20", "mac:", "serial:"}) {
        const IfaceTarget target = resolve_iface(refused, boards);
        EXPECT_EQ(target.device, -1) << refused;
        EXPECT_FALSE(target.error.empty()) << refused;
        EXPECT_TRUE(target.candidates.empty()) << refused;
    }
    // board_of maps a device to its board, or to null for a device no board has.
    EXPECT_EQ(board_of(3, boards), &boards[1]);
    EXPECT_EQ(board_of(1, boards), nullptr);
}

TEST(Iface, ANameOfTwoPortsIsRefusedWithBoth) {
    std::vector<BoardEntry> boards = gap_rig();
    // The second board's second port now shares device 0's device name, so that name matches two
    // ports.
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
    // serial: of the readable board still settles on no board, since the unread board might carry
    // the same serial; the error names the unread port and in_use is passed on.
    const IfaceTarget target = resolve_iface("serial:MX7A0001", boards);
    EXPECT_EQ(target.device, -1);
    EXPECT_EQ(target.in_use, boards[1].in_use);
    EXPECT_NE(target.error.find("CV_NIC2 could not be read"), std::string::npos) << target.error;
    // The bare twelve-digit MAC form is accepted here as well.
    EXPECT_EQ(resolve_iface("mac:000CD70B1001", boards).device, 0);  // the driver's MAC needs no flash
}

TEST(MacText, ColonDashAndBareFormsOfEitherCase) {
    const MacAddress expected{0x00, 0x0C, 0xD7, 0xAB, 0x10, 0x99};
    // Colon, dash and bare forms, with hex letters of either case.
    for (const char* text : {"00:0C:D7:AB:10:99", "00-0c-d7-ab-10-99", "000CD7ab1099"}) {
        MacAddress mac{};
        EXPECT_TRUE(parse_mac_text(text, mac)) << text;
        EXPECT_EQ(mac, expected) << text;
    }
    // Refused: five groups, mixed separators, dots, a non-hex digit, a trailing separator,
    // thirteen digits, and the empty string.
    for (const char* text : {"00:0C:D7:AB:10", "00:0C-D7:AB:10:99", "00.0C.D7.AB.10.99", "000CD7AB109G", "0:0C:D7:AB:10:99:",
                             "000CD7AB10990", ""}) {
        MacAddress mac{};
        EXPECT_FALSE(parse_mac_text(text, mac)) << text;
    }
}

}  // namespace
}  // namespace cv::ctl
