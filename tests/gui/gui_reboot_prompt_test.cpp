// The restart prompt as the Flash Update page's worker shows it: modally on
// a thread of its own, talking to the main window with WM_USER + 2 and + 3.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gui_harness.h"
#include "main_window.h"
#include "reboot_dialog.h"
#include "resource.h"
#include "sim_rig_config.h"

namespace {

using gui::DeskHarness;

// In each test, a worker thread runs a modal RebootDialog while the test thread drives the prompt
// through posted messages and watches `done` and `result`.
class RebootPromptTest : public testing::Test {
protected:
    static void SetUpTestSuite() { gui::UseRig(cvsim::default_rig_config(), "main_window_rig"); }

    // Exit is disabled first so that the tests can see whether closing the prompt enables it
    // again.
    void SetUp() override {
        // A flash operation is running: Exit is disabled.
        SendMessageW(desk.Main(), WM_DESK_DISABLE_EXIT, 0, 0);
        // `result` is stored before `done` is set, so once `done` reads true the result is already
        // there.
        worker = std::thread([this] {
            RebootDialog prompt(desk.Main());
            result = prompt.Show();
            done = true;
        });
        prompt = DeskHarness::WaitForRebootPrompt();
        ASSERT_NE(prompt, nullptr);
    }
    // Cancels the prompt if it is still open (Reboot Now leaves it open), waits for the worker to
    // finish and joins it. Destroying a joinable std::thread would call std::terminate.
    void TearDown() override {
        if (!done && prompt != nullptr) PostMessageW(prompt, WM_COMMAND, IDC_REBOOT_CANCEL, 0);
        DeskHarness::WaitUntil([this] { return done.load(); });
        if (worker.joinable()) worker.join();
    }

    // Posted rather than sent: the click goes into the queue of the worker's modal loop, and the
    // test thread does not wait for it to be handled.
    void Press(int id) { PostMessageW(prompt, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    bool WaitClosed() { return DeskHarness::WaitUntil([this] { return done.load(); }); }

    DeskHarness desk;
    HWND prompt = nullptr;
    std::thread worker;
    std::atomic<bool> done{false};
    std::atomic<INT_PTR> result{0};
};

TEST_F(RebootPromptTest, ShowsTheTemplateTexts) {
    // Pre-filled with "x" so that an empty result shows GetWindowTextW really wrote an empty
    // caption.
    wchar_t caption[16] = L"x";
    GetWindowTextW(prompt, caption, 16);
    EXPECT_STREQ(caption, L"");
    EXPECT_EQ(DeskHarness::Text(prompt, IDC_REBOOT_NOW), L"Reboot Now");
    EXPECT_EQ(DeskHarness::Text(prompt, IDC_REBOOT_CANCEL), L"Cancel");
    EXPECT_TRUE(DeskHarness::Screenshot(gui::ScreenshotDir() + "/reboot_prompt.bmp"));
}

// Owned by the main window and centred over it, not at the screen's corner
// over the tree.
TEST_F(RebootPromptTest, BelongsToTheMainWindowAndSitsCentredOverIt) {
    EXPECT_TRUE(gui::OwnedAndCentredOver(prompt, desk.Main()));

    // Moved elsewhere, the main window takes the next prompt along.
    Press(IDC_REBOOT_CANCEL);
    ASSERT_TRUE(WaitClosed());
    // Joined before `worker` is reassigned, because assigning to a joinable std::thread calls
    // std::terminate.
    worker.join();
    SetWindowPos(desk.Main(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Reset before the second worker starts, so that TearDown waits for that prompt to close.
    done = false;
    worker = std::thread([this] {
        result = RebootDialog(desk.Main()).Show();
        done = true;
    });
    prompt = DeskHarness::WaitForRebootPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(gui::OwnedAndCentredOver(prompt, desk.Main()));
}

TEST_F(RebootPromptTest, CancelEndsTheOperationAndClosesThePrompt) {
    Press(IDC_REBOOT_CANCEL);
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(result.load(), IDCANCEL);
    EXPECT_TRUE(DeskHarness::Enabled(desk.Main(), IDC_EXIT));
    // Cancel never opens the process token, so the restart path was not entered.
    EXPECT_EQ(desk.Restart().tokenOpens, 0);
}

TEST_F(RebootPromptTest, EscapeAndTheCloseBoxActLikeCancel) {
    Press(IDCANCEL);
    ASSERT_TRUE(WaitClosed());
    EXPECT_TRUE(DeskHarness::Enabled(desk.Main(), IDC_EXIT));
}

TEST_F(RebootPromptTest, RebootNowRestartsAndLeavesThePromptOpen) {
    Press(IDC_REBOOT_NOW);
    ASSERT_TRUE(DeskHarness::WaitUntil([this] { return desk.Restart().restarts == 1; }));
    EXPECT_EQ(desk.Restart().lastFlags, 6u);
    EXPECT_EQ(desk.Restart().lastReason, 0x80020003u);
    // Reboot Now does not end the modal loop, and Exit stays disabled; TearDown cancels the prompt
    // afterwards.
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(IsWindowVisible(prompt));
    EXPECT_FALSE(DeskHarness::Enabled(desk.Main(), IDC_EXIT));
}

TEST_F(RebootPromptTest, WithoutThePrivilegeNothingHappensAndCancelStillWorks) {
    desk.Restart().grantPrivilege = false;
    Press(IDC_REBOOT_NOW);
    // The token open is the only sign that the click was handled. No restart and no message box
    // follow it.
    ASSERT_TRUE(DeskHarness::WaitUntil([this] { return desk.Restart().tokenOpens == 1; }));
    EXPECT_EQ(desk.Restart().restarts, 0);
    EXPECT_TRUE(desk.Messages().Texts().empty());
    Press(IDC_REBOOT_CANCEL);
    ASSERT_TRUE(WaitClosed());
    EXPECT_TRUE(DeskHarness::Enabled(desk.Main(), IDC_EXIT));
}

}  // namespace
