// The Diagnostics fill and the marks of a test run.
#include <gtest/gtest.h>

#include "board_model.h"
#include "diagnostics_rules.h"
#include "fake_exports.h"
#include "fake_system.h"

namespace desk {
namespace {

using Flags = std::array<bool, kDiagTestCount>;
constexpr Flags kAll = {true, true, true, true, true, true};
constexpr Flags kNone = {};
constexpr Flags kNoLoopback = {true, true, true, false, false, false};

class DiagFillTest : public ::testing::Test {
protected:
    void Fill(Selection selection) {
        RunDiagFill({selection, libraryLoaded}, exports, messages, state);
    }
    testing::FakeExports exports;
    testing::RecordingMessages messages;
    DiagState state;
    bool libraryLoaded = true;
};

TEST_F(DiagFillTest, TemplateStateAndClearedView) {
    EXPECT_EQ(state.localQueue, L"N/A");
    EXPECT_EQ(state.checked, kNone);
    EXPECT_EQ(state.enabled, kNone);
    EXPECT_FALSE(state.runEnabled);
    const DiagState cleared = ClearedDiagView();
    EXPECT_EQ(cleared.instructionCache, L"N/A");
    EXPECT_EQ(cleared.checked, kAll);
    EXPECT_EQ(cleared.enabled, kNone);
    EXPECT_FALSE(cleared.runEnabled);
}

TEST_F(DiagFillTest, BoardNodeGreysEverything) {
    state.instructionCache = L"Enabled - OK";
    Fill({0, -1, 0});
    EXPECT_EQ(state.instructionCache, L"N/A");
    EXPECT_EQ(state.dataCache, L"N/A");
    EXPECT_EQ(state.localQueue, L"N/A");
    EXPECT_EQ(state.checked, kAll);
    EXPECT_EQ(state.enabled, kNone);
    EXPECT_FALSE(state.runEnabled);
}

struct BoardTypeCase {
    const char* name;
    std::uint32_t boardType;
    Flags offered;
};

class DiagPortNode : public DiagFillTest, public ::testing::WithParamInterface<BoardTypeCase> {};

TEST_P(DiagPortNode, OffersTheTestsOfTheBoardType) {
    testing::PutU32(exports.boardInfo, 8, GetParam().boardType);
    testing::PutU32(exports.diagInfo, 16, 2);
    Fill({1, 0, 1});
    EXPECT_EQ(state.checked, GetParam().offered);
    EXPECT_EQ(state.enabled, GetParam().offered);
    EXPECT_TRUE(state.runEnabled);
    EXPECT_EQ(state.localQueue, L"Not enabled - Not OK");
}

INSTANTIATE_TEST_SUITE_P(Types, DiagPortNode,
                         ::testing::Values(BoardTypeCase{"BladeA", 13, kNoLoopback},
                                           BoardTypeCase{"BladeB", 14, kNoLoopback},
                                           BoardTypeCase{"Fiber", 11, kAll},
                                           BoardTypeCase{"TwinGigabit", 12, kAll},
                                           BoardTypeCase{"UnknownType", 0x10D, kAll}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiagFillTest, PortNodeWithoutBoardInfoKeepsTheState) {
    exports.missing = {"GetBoardInfo"};
    state.localQueue = L"kept";
    Fill({1, 0, 1});
    EXPECT_EQ(state.localQueue, L"kept");
    EXPECT_FALSE(state.runEnabled);

    exports.missing.clear();
    libraryLoaded = false;
    Fill({1, 0, 1});
    EXPECT_EQ(state.localQueue, L"kept");
}

TEST_F(DiagFillTest, MissingDiagnosticsInfoReadsAsQueueCodeZero) {
    exports.missing = {"GetDiagnosticsInfo"};
    Fill({1, 0, 1});
    EXPECT_EQ(state.localQueue, L"Enabled - OK");
}

TEST_F(DiagFillTest, AFailureIsReportedAndLeavesTheState) {
    exports.failing = {"GetBoardInfo"};
    Fill({1, 0, 1});
    EXPECT_EQ(messages.binding, std::vector<std::string>{"GetBoardInfo failed"});
    EXPECT_FALSE(state.runEnabled);
}

TEST(DiagMarks, OutcomeBitDecidesAndUnavailableOrNoAdapterIsACross) {
    EXPECT_EQ(MarkFor(0x100, 0x100), DiagMark::kTick);
    EXPECT_EQ(MarkFor(0x7F00, 0x400), DiagMark::kTick);
    EXPECT_EQ(MarkFor(0x7B00, 0x400), DiagMark::kCross);
    EXPECT_EQ(MarkFor(0, 0x100), DiagMark::kCross);
    EXPECT_EQ(MarkFor(-1, 0x100), DiagMark::kCross);
    EXPECT_EQ(MarkFor(std::nullopt, 0x100), DiagMark::kCross);
}

TEST(DiagTests, RunOrderAndFlags) {
    std::vector<int> ids;
    for (const auto& t : kDiagTests) {
        ids.push_back(t.testId);
        EXPECT_EQ(t.flag, 1u << t.testId);
    }
    EXPECT_EQ(ids, (std::vector<int>{8, 11, 10, 12, 13, 14}));
}

}  // namespace
}  // namespace desk
