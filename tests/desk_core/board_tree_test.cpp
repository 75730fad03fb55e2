// Board model, grouping of the found list into boards, tree item data and
// the selection computed from a node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter_scan.h"
#include "board_model.h"

namespace {

using desk::BoardModel;
using desk::FoundList;

// A found list of `boardLabels`; entry i was found at scan index
// scanIndices[i], or at i when no indices are given.
FoundList MakeFound(const std::vector<std::string>& boardLabels, const std::vector<int32_t>& scanIndices = {}) {
    // Port labels are port0, port1 and so on; entries past the given labels keep their default
    // values.
    FoundList found;
    for (std::size_t i = 0; i < boardLabels.size(); ++i) {
        const int32_t index = scanIndices.empty() ? static_cast<int32_t>(i) : scanIndices[i];
        found.entries[i] = {boardLabels[i], "port" + std::to_string(i), index};
    }
    found.count = static_cast<int>(boardLabels.size());
    return found;
}

// ---- Grouping -------------------------------------------------------------------

struct GroupingCase {
    // Holds the test name, the board labels in found-list order, and the expected port count of
    // each board in order.
    const char* name;
    std::vector<std::string> labels;
    std::vector<int> portCounts;
};

class GroupingTest : public testing::TestWithParam<GroupingCase> {};

// The boards must cover the list without gaps: each starts where the previous one ended and takes
// the label of its first entry.
TEST_P(GroupingTest, FormsBoardsOfConsecutiveEqualLabels) {
    const auto boards = desk::group_boards(MakeFound(GetParam().labels));
    std::vector<int> counts;
    int next = 0;
    for (const auto& board : boards) {
        counts.push_back(board.port_count);
        EXPECT_EQ(board.first_entry, next);
        EXPECT_EQ(board.label, GetParam().labels[board.first_entry]);
        next += board.port_count;
    }
    EXPECT_EQ(counts, GetParam().portCounts);
}

// A run of three equal labels splits into a dual-port and a single-port board rather than one
// board of three. Four equal labels make one board of four, and sixteen make four boards of four.
INSTANTIATE_TEST_SUITE_P(
    Desk, GroupingTest,
    testing::Values(GroupingCase{"OneSinglePort", {"Board#A"}, {1}},
                    GroupingCase{"TwoSinglePorts", {"Board#A", "Board#B"}, {1, 1}},
                    GroupingCase{"DualPort", {"Board#A", "Board#A"}, {2}},
                    GroupingCase{"SingleThenDual", {"Board#A", "Board#B", "Board#B"}, {1, 2}},
                    GroupingCase{"QuadPort", {"Board#A", "Board#A", "Board#A", "Board#A"}, {4}},
                    GroupingCase{"ThreeEqualAreDualAndSingle", {"Board#A", "Board#A", "Board#A"}, {2, 1}},
                    GroupingCase{"FullTable",
                                 std::vector<std::string>(16, "Board#Q"),
                                 {4, 4, 4, 4}},
                    GroupingCase{"Empty", {}, {}}),
    [](const testing::TestParamInfo<GroupingCase>& info) { return std::string(info.param.name); });

// Indices 1 and 2 have board labels but no port label, so they are left out. Index 3 moves up to
// entry 1, and entries past the count of 2 stay empty.
TEST(FoundList, CompactsFoundIndicesInIndexOrder) {
    desk::ScanLabels labels;
    for (int i = 0; i < desk::kMaxAdapters; ++i) labels.board_labels[i] = std::to_string(i);
    labels.board_labels[0] = "Board#A";
    labels.port_labels[0] = "first";
    labels.board_labels[3] = "Board#B";
    labels.port_labels[3] = "second";
    const FoundList found = desk::compact_found(labels, 2);
    EXPECT_EQ(found.count, 2);
    EXPECT_EQ(found.entries[0].board_label, "Board#A");
    EXPECT_EQ(found.entries[0].port_label, "first");
    EXPECT_EQ(found.entries[1].board_label, "Board#B");
    EXPECT_EQ(found.entries[1].port_label, "second");
    EXPECT_EQ(found.entries[2].board_label, "");
}

// Each entry keeps the scan index it came from, so positions 0 and 1 hold indices 2 and 3; an
// entry past the count has -1.
TEST(FoundList, CompactingKeepsTheIndexEachEntryWasFoundAt) {
    desk::ScanLabels labels;
    for (int i = 0; i < desk::kMaxAdapters; ++i) labels.board_labels[i] = std::to_string(i);
    labels.board_labels[2] = "Board#A";
    labels.port_labels[2] = "first";
    labels.board_labels[3] = "Board#B";
    labels.port_labels[3] = "second";
    const FoundList found = desk::compact_found(labels, 2);
    EXPECT_EQ(found.entries[0].scan_index, 2);
    EXPECT_EQ(found.entries[1].scan_index, 3);
    EXPECT_EQ(found.entries[2].scan_index, -1);
}

// The board model's adapter indices are the scan indices of the found list,
// whatever positions the entries have in it.
struct AdapterIndexCase {
    // Gives the found-list labels, the scan index of each entry, and the adapter indices expected
    // per used board.
    const char* name;
    std::vector<std::string> labels;
    std::vector<int32_t> scanIndices;
    std::vector<std::vector<int32_t>> boardPorts;  // adapter index per port, per board
};

class BoardModelAdapterIndexTest : public testing::TestWithParam<AdapterIndexCase> {};

// For each used slot this collects the adapter index of every used port, and compares the result
// with the expected nesting.
TEST_P(BoardModelAdapterIndexTest, PortsCarryTheirScanIndices) {
    const AdapterIndexCase& c = GetParam();
    BoardModel model;
    desk::fill_board_model(MakeFound(c.labels, c.scanIndices), model);
    std::vector<std::vector<int32_t>> boards;
    for (const auto& slot : model.slots()) {
        if (!slot.used) continue;
        std::vector<int32_t> ports;
        for (const auto& port : slot.ports) {
            if (port.used) ports.push_back(port.adapter_index);
        }
        boards.push_back(ports);
    }
    EXPECT_EQ(boards, c.boardPorts);
}

// In DualPortAcrossAGap, entries 0 and 1 share a label and so form one board, whose ports carry
// scan indices 1 and 3 rather than positions 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    Desk, BoardModelAdapterIndexTest,
    testing::Values(
        AdapterIndexCase{"NoGap", {"Board#A", "Board#B", "Board#B"}, {0, 1, 2}, {{0}, {1, 2}}},
        AdapterIndexCase{"GapAtOne", {"Board#A", "Board#B"}, {0, 2}, {{0}, {2}}},
        AdapterIndexCase{"OnlyDeviceThree", {"Board#A"}, {3}, {{3}}},
        AdapterIndexCase{"DualPortAcrossAGap", {"Board#A", "Board#A"}, {1, 3}, {{1, 3}}},
        AdapterIndexCase{"NoDeviceZero", {"Board#A", "Board#B", "Board#B"}, {1, 2, 3}, {{1}, {2, 3}}}),
    [](const testing::TestParamInfo<AdapterIndexCase>& info) { return std::string(info.param.name); });

// Entry 0 fills slot 0 alone, so that slot's second port is unused. Entries 1 and 2 share slot 1
// as its ports 0 and 1, and slot 2 stays unused.
TEST(FoundList, BoardModelGroupsByFoundListPosition) {
    BoardModel model;
    desk::fill_board_model(MakeFound({"Board#A", "Board#B", "Board#B"}), model);
    const auto& slots = model.slots();
    ASSERT_TRUE(slots[0].used);
    EXPECT_EQ(slots[0].label, "Board#A");
    EXPECT_FALSE(slots[0].ports[1].used);
    ASSERT_TRUE(slots[1].used);
    EXPECT_EQ(slots[1].ports[0].label, "port1");
    EXPECT_EQ(slots[1].ports[1].label, "port2");
    EXPECT_FALSE(slots[2].used);
}

// ---- Board model ----------------------------------------------------------------------

TEST(BoardModel, FillsSlotsInOrderAndDropsAFifthBoard) {
    // Boards fill the slots in order. Once every slot is taken, another add returns false and no
    // label changes. clear then resets every slot and port, setting adapter indices to -1.
    BoardModel model;
    for (int b = 0; b < desk::kBoardSlots; ++b) {
        EXPECT_TRUE(model.add_board("Board#" + std::to_string(b), {{"p", b}}));
    }
    EXPECT_FALSE(model.add_board("Board#5", {{"p", 9}}));
    for (int b = 0; b < desk::kBoardSlots; ++b) EXPECT_EQ(model.slots()[b].label, "Board#" + std::to_string(b));

    model.clear();
    for (const auto& slot : model.slots()) {
        EXPECT_FALSE(slot.used);
        EXPECT_TRUE(slot.label.empty());
        for (const auto& port : slot.ports) {
            EXPECT_FALSE(port.used);
            EXPECT_TRUE(port.label.empty());
            EXPECT_EQ(port.adapter_index, -1);
        }
    }
}

// A fifth port is ignored, while the fourth is kept with adapter index 3.
TEST(BoardModel, IgnoresPortsBeyondFour) {
    BoardModel model;
    model.add_board("Board#X", {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}});
    EXPECT_TRUE(model.slots()[0].ports[3].used);
    EXPECT_EQ(model.slots()[0].ports[3].adapter_index, 3);
}

// ---- Item data -------------------------------------------------------------------------

TEST(ItemData, EncodesPositionLowAndSignedAdapterIndexHigh) {
    // The position goes in the low 16 bits and the adapter index in the high 16. So -1 becomes
    // 0xFFFF in the high half and decodes back to -1; for example, position 3 with adapter -1
    // gives 0xFFFF0003.
    struct Case {
        int position;
        int32_t adapter;
        uint32_t encoded;
    };
    for (const Case& c : {Case{0, 0, 0x00000000u}, Case{1, 2, 0x00020001u}, Case{3, -1, 0xFFFF0003u},
                          Case{0, 15, 0x000F0000u}}) {
        const uint32_t data = desk::encode_item_data(c.position, c.adapter);
        EXPECT_EQ(data, c.encoded);
        EXPECT_EQ(desk::item_position(data), c.position);
        EXPECT_EQ(desk::item_adapter_index(data), c.adapter);
    }
}

// A board node carries its slot position with port 0's adapter index, and a board with no ports
// carries -1. A port node carries its board's position with that port's index, so slot 1, port 1
// gives (1, 2).
TEST(ItemData, BoardNodeCarriesPortZeroAdapterOrMinusOne) {
    BoardModel model;
    model.add_board("Board#A", {{"a", 0}});
    model.add_board("Board#B", {{"b", 1}, {"c", 2}});
    model.add_board("Board#C", {});
    EXPECT_EQ(desk::board_item_data(model, 0), desk::encode_item_data(0, 0));
    EXPECT_EQ(desk::board_item_data(model, 1), desk::encode_item_data(1, 1));
    EXPECT_EQ(desk::item_adapter_index(desk::board_item_data(model, 2)), -1);
    EXPECT_EQ(desk::port_item_data(model, 1, 1), desk::encode_item_data(1, 2));
}

// ---- Selection ---------------------------------------------------------------------------

TEST(Selection, BoardAndPortNodes) {
    const uint32_t board = desk::encode_item_data(1, 1);
    const uint32_t port = desk::encode_item_data(1, 2);

    // A board-labelled node with no parent selects board 1 and no port (-1), and takes device 1
    // from the high half of its data.
    const desk::Selection b = desk::selection_from_node("Board#MT8B0002", board, std::nullopt);
    EXPECT_EQ(b.board, 1);
    EXPECT_EQ(b.port, -1);
    EXPECT_EQ(b.device, 1);

    // With the board node as parent, the port node selects board 1 and port 1, and takes device 2
    // from the high half of its own data.
    const desk::Selection p = desk::selection_from_node("Corvel Twin 1G", port, board);
    EXPECT_EQ(p.board, 1);
    EXPECT_EQ(p.port, 1);
    EXPECT_EQ(p.device, 2);

    // Without a parent the port node's own low half names the board.
    const desk::Selection orphan = desk::selection_from_node("Corvel Twin 1G", port, std::nullopt);
    EXPECT_EQ(orphan.board, 1);
}

// A label that contains "Board" makes the node a board node even when it has a parent, so board 0
// and device 3 come from the node's own data and the port is -1.
TEST(Selection, PortLabelContainingBoardIsTakenForABoardNode) {
    const desk::Selection s =
        desk::selection_from_node("Boardroom NIC", desk::encode_item_data(0, 3), desk::encode_item_data(2, 1));
    EXPECT_EQ(s.board, 0);
    EXPECT_EQ(s.port, -1);
    EXPECT_EQ(s.device, 3);
    // The test is case-sensitive.
    EXPECT_EQ(
        desk::selection_from_node("board nic", desk::encode_item_data(0, 3), desk::encode_item_data(2, 1)).port, 0);
}

}  // namespace
