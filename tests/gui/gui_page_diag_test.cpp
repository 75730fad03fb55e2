// The Diagnostics page on the rig, whose first Twin 1G port fails the
// Interrupt and External Loopback tests.
#include <gtest/gtest.h>

#include <array>

#include "gui_page_fixture.h"
#include "page_diag.h"
#include "resource.h"

namespace {

using gui::DeskHarness;

// Pairs a test's checkbox with the control that shows its result icon; fails marks the two rows
// expected to show IDI_FAIL on the first Twin port.
struct TestRow {
    int check;
    int mark;
    bool fails;  // on device 1 of the rig
};

constexpr std::array<TestRow, 6> kRows = {{
    {IDC_CHECK_CTRL_REGS, IDC_MARK_CTRL_REGS, false},
    {IDC_CHECK_INTERRUPT, IDC_MARK_INTERRUPT, true},
    {IDC_CHECK_MEMORY, IDC_MARK_MEMORY, false},
    {IDC_CHECK_INT_LOOPBACK, IDC_MARK_INT_LOOPBACK, false},
    {IDC_CHECK_EXT_LOOPBACK, IDC_MARK_EXT_LOOPBACK, true},
    {IDC_CHECK_LED, IDC_MARK_LED, false},
}};

class DiagPageTest : public testing::Test {
protected:
    static void SetUpTestSuite() { pages::UsePagesRig(); }

    HWND Page() const { return desk.Page(pages::kDiagTab); }
    // Reads the icon a mark control shows. Icon uses LoadIconW, which returns the same shared
    // handle for a resource on each call, so the tests compare icons by handle.
    HICON Mark(int id) const {
        return reinterpret_cast<HICON>(SendDlgItemMessageW(Page(), id, STM_GETICON, 0, 0));
    }
    static HICON Icon(int id) { return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id)); }

    DeskHarness desk;
};

// A board node has no device to test: the statuses read N/A, every box stays ticked but disabled,
// no mark shows and Run is disabled.
TEST_F(DiagPageTest, BoardNodeShowsNoStatusAndGreysEveryTest) {
    desk.SelectNode(pages::kFiberBoard);
    desk.ClickTab(pages::kDiagTab);
    for (int id : {IDC_ICACHE_STATUS, IDC_DCACHE_STATUS, IDC_LOCAL_QUEUE_STATUS}) {
        EXPECT_EQ(DeskHarness::Text(Page(), id), L"N/A") << id;
    }
    for (const TestRow& row : kRows) {
        EXPECT_TRUE(DeskHarness::Checked(Page(), row.check)) << row.check;
        EXPECT_FALSE(DeskHarness::Enabled(Page(), row.check)) << row.check;
        EXPECT_FALSE(DeskHarness::Visible(Page(), row.mark)) << row.mark;
    }
    EXPECT_FALSE(DeskHarness::Enabled(Page(), IDC_RUN_DIAGNOSTICS));
}

TEST_F(DiagPageTest, RunMarksPassedAndFailedTests) {
    desk.SelectNode(pages::kTwinPort0);
    desk.ClickTab(pages::kDiagTab);
    EXPECT_EQ(DeskHarness::Text(Page(), IDC_ICACHE_STATUS), L"Enabled - OK");
    EXPECT_NE(DeskHarness::Text(Page(), IDC_LOCAL_QUEUE_STATUS), L"N/A");
    ASSERT_TRUE(DeskHarness::Enabled(Page(), IDC_RUN_DIAGNOSTICS));
    for (const TestRow& row : kRows) {
        EXPECT_TRUE(DeskHarness::Checked(Page(), row.check)) << row.check;
        EXPECT_TRUE(DeskHarness::Enabled(Page(), row.check)) << row.check;
    }

    // With all six boxes ticked, each mark appears: four pass icons, and fail icons on Interrupt
    // and External Loopback.
    desk.ClickButton(Page(), IDC_RUN_DIAGNOSTICS);
    for (const TestRow& row : kRows) {
        SCOPED_TRACE(row.mark);
        EXPECT_TRUE(DeskHarness::Visible(Page(), row.mark));
        EXPECT_EQ(Mark(row.mark), Icon(row.fails ? IDI_FAIL : IDI_PASS));
    }
    pages::Screenshot("page_diag_marks");

    // Unticked tests are not run and lose their marks.
    desk.ClickButton(Page(), IDC_CHECK_INTERRUPT);
    desk.ClickButton(Page(), IDC_CHECK_LED);
    desk.ClickButton(Page(), IDC_RUN_DIAGNOSTICS);
    EXPECT_FALSE(DeskHarness::Visible(Page(), IDC_MARK_INTERRUPT));
    EXPECT_FALSE(DeskHarness::Visible(Page(), IDC_MARK_LED));
    EXPECT_EQ(Mark(IDC_MARK_EXT_LOOPBACK), Icon(IDI_FAIL));
    EXPECT_EQ(Mark(IDC_MARK_MEMORY), Icon(IDI_PASS));

    // The next page update hides every mark and ticks the boxes again.
    desk.SelectNode(pages::kTwinPort1);
    for (const TestRow& row : kRows) {
        EXPECT_FALSE(DeskHarness::Visible(Page(), row.mark)) << row.mark;
        EXPECT_TRUE(DeskHarness::Checked(Page(), row.check)) << row.check;
    }
}

// No failing results are set for this port, so all six marks show the pass icon.
TEST_F(DiagPageTest, OtherPortOfTheBoardPassesEverything) {
    desk.SelectNode(pages::kTwinPort1);
    desk.ClickTab(pages::kDiagTab);
    desk.ClickButton(Page(), IDC_RUN_DIAGNOSTICS);
    for (const TestRow& row : kRows) EXPECT_EQ(Mark(row.mark), Icon(IDI_PASS)) << row.mark;
}

}  // namespace
