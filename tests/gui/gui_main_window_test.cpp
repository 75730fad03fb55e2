// The main window on the default rig: a single-port 10G Fiber board
// (device 0) and a two-port Twin 1G board (devices 1 and 2).
#include <gtest/gtest.h>

#include <thread>

#include "board_model.h"
#include "gui_harness.h"
#include "main_window.h"
#include "resource.h"
#include "sim_rig_config.h"

namespace {

using gui::DeskHarness;

// These texts must equal the tree's node texts, since SelectNode and FindNode are given them to
// pick nodes; the second Twin port's name differs from the first only by the " #2" suffix.
const std::wstring kFiberBoard = L"Board#MX7A0001";
const std::wstring kFiberPort = L"Corvel 10G Fiber Network Adapter";
const std::wstring kTwinBoard = L"Board#MT8B0002";
const std::wstring kTwinPort0 = L"Corvel Twin 1G Network Adapter";
const std::wstring kTwinPort1 = L"Corvel Twin 1G Network Adapter #2";
// Tab indices follow the caption order Information, Diagnostics, Flash Update checked in
// LayoutCaptionTabsAndSystemMenu, and they also index desk.Page().
constexpr int kInfoTab = 0;
constexpr int kDiagTab = 1;
constexpr int kFlashTab = 2;

// Google Test builds a new fixture for each test, so each test gets a fresh DeskHarness and main
// window, while the rig is shared by the whole suite.
class MainWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The function-local static makes UseRig run once per program run and keeps its returned
        // directory alive for the rest of the run.
        static const std::string rig = gui::UseRig(cvsim::default_rig_config(), "main_window_rig");
    }
    DeskHarness desk;

    bool PageShown(int tab) const { return IsWindowVisible(desk.Page(tab)) != FALSE; }
    RECT WindowRect(HWND hwnd) const {
        // Zero-initialized so that a failed GetWindowRect yields an empty rect instead of
        // indeterminate values.
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r;
    }
};

// Nodes come back in tree order, each board followed by its ports. Item data packs a position and
// an adapter index: the Twin board is board position 1 with adapter 1 (its first port), and its
// second port is position 1 within the board with adapter 2.
TEST_F(MainWindowTest, TreeHoldsTheBoardsAndPortsWithTheirItemData) {
    EXPECT_TRUE(desk.Messages().Texts().empty());
    const auto nodes = desk.Nodes();
    // ASSERT stops the test here, so the loop never reads past the five entries of expected.
    ASSERT_EQ(nodes.size(), 5u);
    struct Expected {
        std::wstring text;
        int depth;
        int position;
        int32_t adapter;
    };
    const Expected expected[] = {{kFiberBoard, 0, 0, 0},
                                 {kFiberPort, 1, 0, 0},
                                 {kTwinBoard, 0, 1, 1},
                                 {kTwinPort0, 1, 0, 1},
                                 {kTwinPort1, 1, 1, 2}};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i].text, expected[i].text);
        EXPECT_EQ(nodes[i].depth, expected[i].depth);
        EXPECT_EQ(desk::item_position(nodes[i].itemData), expected[i].position);
        EXPECT_EQ(desk::item_adapter_index(nodes[i].itemData), expected[i].adapter);
    }
}

TEST_F(MainWindowTest, LayoutCaptionTabsAndSystemMenu) {
    wchar_t caption[64] = {};
    GetWindowTextW(desk.Main(), caption, 64);
    // The caption is compared exactly, including the two spaces before "Application".
    EXPECT_STREQ(caption, L"Corvel Diagnostics  Application");
    EXPECT_FALSE(DeskHarness::Visible(desk.Main(), IDC_DEBUG));
    EXPECT_TRUE(DeskHarness::Enabled(desk.Main(), IDC_EXIT));
    EXPECT_EQ(DeskHarness::Text(desk.Main(), IDC_EXIT), L"Exit");
    const auto& captions = desk.Window().Tabs().Captions();
    EXPECT_EQ(captions, (std::vector<std::wstring>{L"Information", L"Diagnostics", L"Flash Update"}));
    EXPECT_EQ(desk.Window().Tabs().SelectedTab(), kInfoTab);

    wchar_t item[64] = {};
    // GetSystemMenu with FALSE returns the window's own system menu, so the About item must have
    // been added by the window; MF_BYCOMMAND looks the item up by command id, not by position.
    GetMenuStringW(GetSystemMenu(desk.Main(), FALSE), IDM_ABOUTBOX, item, 64, MF_BYCOMMAND);
    EXPECT_STREQ(item, L"&About adapterdesk...");
    // Non-zero replies show that the window answers both icon queries with an icon handle.
    EXPECT_NE(SendMessageW(desk.Main(), WM_QUERYDRAGICON, 0, 0), 0);
    EXPECT_NE(SendMessageW(desk.Main(), WM_GETICON, ICON_BIG, 0), 0);
}

// A port node yields its board index, its port within the board and its device. A board node
// yields port -1 and the device of its first port, so the Twin board gives device 1.
TEST_F(MainWindowTest, SelectingNodesGivesBoardPortAndDevice) {
    desk.SelectNode(kTwinPort1);
    desk::Selection s = desk.Window().CurrentSelection();
    EXPECT_EQ(s.board, 1);
    EXPECT_EQ(s.port, 1);
    EXPECT_EQ(s.device, 2);
    EXPECT_EQ(desk.Window().SelectedNodeText(), kTwinPort1);

    desk.SelectNode(kTwinBoard);
    s = desk.Window().CurrentSelection();
    EXPECT_EQ(s.board, 1);
    EXPECT_EQ(s.port, -1);
    EXPECT_EQ(s.device, 1);

    // The selected node is drawn highlighted even while the tree has no focus.
    const HWND tree = GetDlgItem(desk.Main(), IDC_TREE_ADAPTERS);
    const UINT state = TreeView_GetItemState(tree, desk.FindNode(kTwinBoard), TVIS_SELECTED | TVIS_DROPHILITED);
    EXPECT_EQ(state, static_cast<UINT>(TVIS_SELECTED | TVIS_DROPHILITED));

    desk.SelectNode(kFiberPort);
    // Selecting another node clears the drop highlight from the previous one, so only one node
    // appears highlighted at a time.
    EXPECT_EQ(TreeView_GetItemState(tree, desk.FindNode(kTwinBoard), TVIS_DROPHILITED), 0u);
    s = desk.Window().CurrentSelection();
    EXPECT_EQ(s.board, 0);
    EXPECT_EQ(s.port, 0);
    EXPECT_EQ(s.device, 0);
}

// Clicking Diagnostics, Flash Update, then Information makes every click a change, including the
// return to the start tab. Each page sits inside the tab control, inset by 3 on the left, 25 at
// the top, 4 on the right and 5 at the bottom: a 500x300 tab control gives a 493x270 page.
TEST_F(MainWindowTest, TabClicksShowOnePageOverTheTabControl) {
    const RECT tab = WindowRect(GetDlgItem(desk.Main(), IDC_TAB_PAGES));
    for (int t : {kDiagTab, kFlashTab, kInfoTab}) {
        SCOPED_TRACE(t);
        desk.ClickTab(t);
        EXPECT_EQ(desk.Window().Tabs().CurrentIndex(), t);
        // Exactly one of the three pages is visible, the one for the clicked tab.
        for (int p = 0; p < 3; ++p) EXPECT_EQ(PageShown(p), p == t) << p;
        const RECT page = WindowRect(desk.Page(t));
        EXPECT_EQ(page.left, tab.left + 3);
        EXPECT_EQ(page.top, tab.top + 25);
        EXPECT_EQ(page.right - page.left, tab.right - tab.left - 7);
        EXPECT_EQ(page.bottom - page.top, tab.bottom - tab.top - 30);
    }
}

TEST_F(MainWindowTest, TabChangeWithoutAClickShowsOnlyTheNewPage) {
    // As from the keyboard: the selection changes, no click follows.
    TabCtrl_SetCurSel(GetDlgItem(desk.Main(), IDC_TAB_PAGES), kFlashTab);
    // NMHDR holds hwndFrom, idFrom and code; TCN_SELCHANGE is a negative constant, hence the cast
    // to UINT.
    NMHDR header{GetDlgItem(desk.Main(), IDC_TAB_PAGES), IDC_TAB_PAGES, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(desk.Main(), WM_NOTIFY, IDC_TAB_PAGES, reinterpret_cast<LPARAM>(&header));
    // Pump lets the queued messages run, so the page show and hide have happened before the
    // checks.
    DeskHarness::Pump();
    EXPECT_TRUE(PageShown(kFlashTab));
    EXPECT_FALSE(PageShown(kInfoTab));
}

TEST_F(MainWindowTest, MovingTheWindowMovesTheVisiblePage) {
    desk.ClickTab(kDiagTab);
    const RECT before = WindowRect(desk.Page(kDiagTab));
    const RECT main = WindowRect(desk.Main());
    // SWP_NOSIZE and SWP_NOZORDER keep the size and stacking, so the only change is a move of (40,
    // 30), which the page must follow exactly.
    SetWindowPos(desk.Main(), nullptr, main.left + 40, main.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    DeskHarness::Pump();
    const RECT after = WindowRect(desk.Page(kDiagTab));
    EXPECT_EQ(after.left - before.left, 40);
    EXPECT_EQ(after.top - before.top, 30);
}

TEST_F(MainWindowTest, UserMessagesDisableAndEnableExit) {
    // Each user message returns 1. Disabling Exit first lets the later WM_DESK_FLASH_END show that
    // it re-enables the button.
    EXPECT_EQ(SendMessageW(desk.Main(), WM_DESK_DISABLE_EXIT, 0, 0), 1);
    EXPECT_FALSE(DeskHarness::Enabled(desk.Main(), IDC_EXIT));
    EXPECT_EQ(SendMessageW(desk.Main(), WM_DESK_ACTIVATE, 0, 0), 1);
    EXPECT_EQ(GetActiveWindow(), desk.Main());
    EXPECT_EQ(SendMessageW(desk.Main(), WM_DESK_FLASH_END, 0, 0), 1);
    EXPECT_TRUE(DeskHarness::Enabled(desk.Main(), IDC_EXIT));
}

TEST_F(MainWindowTest, ExitDeletesThePagesAndEndsTheWindow) {
    // After Exit, the window's three page pointers and its handle read null, so the pages are
    // deleted and the window is gone.
    desk.ClickButton(desk.Main(), IDC_EXIT);
    EXPECT_EQ(desk.Window().InfoPage(), nullptr);
    EXPECT_EQ(desk.Window().FlashPage(), nullptr);
    EXPECT_EQ(desk.Window().DiagPage(), nullptr);
    EXPECT_EQ(desk.Window().Hwnd(), nullptr);
}

TEST_F(MainWindowTest, CloseFromTheSystemMenuDeletesThePagesAndEndsTheWindow) {
    SendMessageW(desk.Main(), WM_SYSCOMMAND, SC_CLOSE, 0);
    // The close runs through queued messages, so Pump must run before the handle and the page
    // pointer are checked.
    DeskHarness::Pump();
    EXPECT_EQ(desk.Window().InfoPage(), nullptr);
    EXPECT_EQ(desk.Window().Hwnd(), nullptr);
}

// Finds a visible top-level window of this process with `caption`.
HWND FindOwnWindow(const wchar_t* caption) {
    // "#32770" is the system dialog class, so only dialogs match the caption; a dialog that is not
    // yet visible is treated as not found.
    HWND hwnd = FindWindowW(L"#32770", caption);
    return hwnd != nullptr && IsWindowVisible(hwnd) ? hwnd : nullptr;
}

TEST_F(MainWindowTest, SystemMenuOpensTheAboutBox) {
    std::wstring text;
    bool closed = false;
    // The About box runs its own modal loop on this thread; a helper thread
    // reads it and presses OK.
    std::thread closer([&] {
        // The SendMessageW below blocks until the About box closes. This thread therefore polls up
        // to 1500 times, 20 ms apart (about 30 seconds), and stops once it has closed the box.
        for (int i = 0; i < 1500 && !closed; ++i) {
            if (HWND about = FindOwnWindow(L"About adapterdesk")) {
                wchar_t buffer[64] = {};
                EnumChildWindows(
                    about,
                    [](HWND child, LPARAM out) -> BOOL {
                        wchar_t t[64] = {};
                        GetWindowTextW(child, t, 64);
                        // Any child whose text contains "Version" is copied into buffer; if
                        // several match, the last one wins.
                        if (std::wstring(t).find(L"Version") != std::wstring::npos) {
                            wcscpy(reinterpret_cast<wchar_t*>(out), t);
                        }
                        return TRUE;
                    },
                    reinterpret_cast<LPARAM>(buffer));
                text = buffer;
                // The posted IDOK is handled by the About box's modal loop on the main thread,
                // which ends the box and lets the SendMessageW below return.
                PostMessageW(about, WM_COMMAND, IDOK, 0);
                closed = true;
            }
            Sleep(20);
        }
    });
    SendMessageW(desk.Main(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    closer.join();
    EXPECT_TRUE(closed);
    EXPECT_EQ(text, L"adapterdesk Version 1.0");
}

TEST_F(MainWindowTest, ScreenshotsOfThePages) {
    desk.SelectNode(kTwinBoard);
    // The names are indexed by tab index, so their order must match kInfoTab, kDiagTab and
    // kFlashTab (0, 1, 2).
    const char* names[] = {"main_information.bmp", "main_diagnostics.bmp", "main_flash_update.bmp"};
    for (int t : {kInfoTab, kDiagTab, kFlashTab}) {
        desk.ClickTab(t);
        EXPECT_TRUE(DeskHarness::Screenshot(gui::ScreenshotDir() + "/" + names[t]));
    }
}

}  // namespace
