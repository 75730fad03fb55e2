// The Diagnostics fill and the marks of a test run.
#include <gtest/gtest.h>

#include "board_model.h"
#include "diagnostics_rules.h"
#include "fake_exports.h"
#include "fake_system.h"

namespace desk {
namespace {

using Flags = std::array<bool, kDiagTestCount>;
// One flag per entry of kDiagTests, in the same order; kAll marks all six tests.
constexpr Flags kAll = {true, true, true, true, true, true};
constexpr Flags kNone = {};
// Only the first three tests are offered; the last three are not.
constexpr Flags kNoLoopback = {true, true, true, false, false, false};

class DiagFillTest : public ::testing::Test {
protected:
    // The fixture's state persists between calls in one test, so a test can check what a fill
    // leaves unchanged.
    void Fill(Selection selection) {
        run_diag_fill({selection, libraryLoaded}, exports, messages, state);
    }
    testing::FakeExports exports;
    testing::RecordingMessages messages;
    DiagState state;
    bool libraryLoaded = true;
};

// A default DiagState checks nothing, while cleared_diag_view checks all six boxes; both enable no
// test and keep Run disabled.
TEST_F(DiagFillTest, TemplateStateAndClearedView) {
    EXPECT_EQ(state.local_queue, L"N/A");
    EXPECT_EQ(state.checked, kNone);
    EXPECT_EQ(state.enabled, kNone);
    EXPECT_FALSE(state.run_enabled);
    const DiagState cleared = cleared_diag_view();
    EXPECT_EQ(cleared.instruction_cache, L"N/A");
    EXPECT_EQ(cleared.checked, kAll);
    EXPECT_EQ(cleared.enabled, kNone);
    EXPECT_FALSE(cleared.run_enabled);
}

TEST_F(DiagFillTest, BoardNodeGreysEverything) {
    state.instruction_cache = L"Enabled - OK";
    // Selection {0, -1, 0} has port -1, which is the board node. Texts set beforehand are reset to
    // "N/A", every box is checked, and nothing is enabled.
    Fill({0, -1, 0});
    EXPECT_EQ(state.instruction_cache, L"N/A");
    EXPECT_EQ(state.data_cache, L"N/A");
    EXPECT_EQ(state.local_queue, L"N/A");
    EXPECT_EQ(state.checked, kAll);
    EXPECT_EQ(state.enabled, kNone);
    EXPECT_FALSE(state.run_enabled);
}

struct BoardTypeCase {
    const char* name;
    std::uint32_t boardType;
    Flags offered;
};

class DiagPortNode : public DiagFillTest, public ::testing::WithParamInterface<BoardTypeCase> {};

TEST_P(DiagPortNode, OffersTheTestsOfTheBoardType) {
    // The board type is the little-endian word at offset 8 of the board record.
    testing::PutU32(exports.boardInfo, 8, GetParam().boardType);
    // Queue code 2, at offset 16 of the diagnostics record, reads "Not enabled - Not OK"; code 0
    // reads "Enabled - OK", as the missing-export test below shows.
    testing::PutU32(exports.diagInfo, 16, 2);
    Fill({1, 0, 1});
    EXPECT_EQ(state.checked, GetParam().offered);
    EXPECT_EQ(state.enabled, GetParam().offered);
    EXPECT_TRUE(state.run_enabled);
    EXPECT_EQ(state.local_queue, L"Not enabled - Not OK");
}

// Types 13 and 14 leave out the last three tests. Types 11 and 12, and any other value such as
// 0x10D, offer all six.
INSTANTIATE_TEST_SUITE_P(Types, DiagPortNode,
                         ::testing::Values(BoardTypeCase{"BladeA", 13, kNoLoopback},
                                           BoardTypeCase{"BladeB", 14, kNoLoopback},
                                           BoardTypeCase{"Fiber", 11, kAll},
                                           BoardTypeCase{"TwinGigabit", 12, kAll},
                                           BoardTypeCase{"UnknownType", 0x10D, kAll}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiagFillTest, PortNodeWithoutBoardInfoKeepsTheState) {
    // A missing board-info export ends the fill with no message: the earlier text stays and Run
    // stays disabled. The second fill shows the same when the library is not loaded.
    exports.missing = {"GetBoardInfo"};
    state.local_queue = L"kept";
    Fill({1, 0, 1});
    EXPECT_EQ(state.local_queue, L"kept");
    EXPECT_FALSE(state.run_enabled);

    exports.missing.clear();
    libraryLoaded = false;
    Fill({1, 0, 1});
    EXPECT_EQ(state.local_queue, L"kept");
}

TEST_F(DiagFillTest, MissingDiagnosticsInfoReadsAsQueueCodeZero) {
    exports.missing = {"GetDiagnosticsInfo"};
    Fill({1, 0, 1});
    EXPECT_EQ(state.local_queue, L"Enabled - OK");
}

TEST_F(DiagFillTest, AFailureIsReportedAndLeavesTheState) {
    // A failing export raises. Its text goes to binding_failure, not fill_failure, and Run stays
    // disabled.
    exports.failing = {"GetBoardInfo"};
    Fill({1, 0, 1});
    EXPECT_EQ(messages.binding, std::vector<std::string>{"GetBoardInfo failed"});
    EXPECT_FALSE(state.run_enabled);
}

// mark_for(result, flag) gives a tick only when the result has the test's flag bit set. For
// example, 0x7B00 lacks bit 0x400 and gets a cross. Zero, -1 (despite having every bit set) and an
// absent result all give a cross.
TEST(DiagMarks, OutcomeBitDecidesAndUnavailableOrNoAdapterIsACross) {
    EXPECT_EQ(mark_for(0x100, 0x100), DiagMark::kTick);
    EXPECT_EQ(mark_for(0x7F00, 0x400), DiagMark::kTick);
    EXPECT_EQ(mark_for(0x7B00, 0x400), DiagMark::kCross);
    EXPECT_EQ(mark_for(0, 0x100), DiagMark::kCross);
    EXPECT_EQ(mark_for(-1, 0x100), DiagMark::kCross);
    EXPECT_EQ(mark_for(std::nullopt, 0x100), DiagMark::kCross);
}

// Tests run in the order 8, 11, 10, 12, 13, 14. Each flag is 1 shifted left by the test's id, e.g.
// id 8 gives 0x100.
TEST(DiagTests, RunOrderAndFlags) {
    std::vector<int> ids;
    for (const auto& t : kDiagTests) {
        ids.push_back(t.test_id);
        EXPECT_EQ(t.flag, 1u << t.test_id);
    }
    EXPECT_EQ(ids, (std::vector<int>{8, 11, 10, 12, 13, 14}));
}

}  // namespace
}  // namespace desk
