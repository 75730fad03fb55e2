// GUI test harness: the desktop tool's main window created in-process (the
// same code as adapterdesk.exe, from the adapterdesk_ui library) and driven
// with SendMessage on the test's own thread. Message boxes and the restart
// request are recorded instead of shown or made.
//
// One rig per test program: the library picks its transport and loads the
// rig named by CV_NIC_SIM at its first request, so UseRig() must run before
// the first DeskHarness is created (for instance in a gtest Environment or
// SetUpTestSuite).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dialog.h"
#include "main_window.h"
#include "restart_request.h"
#include "sim_rig_config.h"

namespace gui {

// ---- Rigs and environment -----------------------------------------------------

// Sets a variable for both the C runtime and the Win32 environment.
void SetEnv(const char* name, const std::string& value);
// Writes a rig directory for `config` under the working directory and points
// CV_NIC_SIM at it (once per name and program: a second call with the same
// name reuses the directory). Returns its path; throws on failure.
std::string UseRig(const cvsim::RigConfig& config, const std::string& name);
// Path of a file of the rig (flash file, rig.txt).
std::string RigFile(const std::string& rigDir, const std::string& file);

// ---- Recorders ------------------------------------------------------------------

// Every message box text, in order; thread-safe (workers show boxes too).
class MessageRecorder : public MessageSink {
public:
    MessageRecorder();
    std::vector<std::wstring> Texts() const;
    bool Contains(const std::wstring& text) const;
    void Clear();

private:
    void Record(const std::wstring& text);

    mutable std::mutex mutex_;
    std::vector<std::wstring> texts_;
};

// Records the restart steps instead of taking the privilege and restarting.
class RestartRecorder : public desk::RestartSteps {
public:
    RestartRecorder();

    bool grantPrivilege = true;  // false: as for a user without the privilege
    int tokenOpens = 0;
    int restarts = 0;
    uint32_t lastFlags = 0;
    uint32_t lastReason = 0;
};

// ---- The main window under test -----------------------------------------------------

struct TreeNode {
    HTREEITEM item = nullptr;
    std::wstring text;
    uint32_t itemData = 0;
    int depth = 0;  // 0: board node, 1: port node
};

class DeskHarness {
public:
    // Installs the recorders and creates the main window (start-up scan,
    // tree, pages) modelessly.
    DeskHarness();
    // Destroys the window (if the test did not end it) and the recorders.
    ~DeskHarness();

    CCorvelDlgApplicationDlg& Window() { return *window_; }
    HWND Main() const { return window_->Hwnd(); }
    MessageRecorder& Messages() { return messages_; }
    RestartRecorder& Restart() { return restart_; }

    // Tree: every node in display order; the node with `text`.
    std::vector<TreeNode> Nodes() const;
    HTREEITEM FindNode(const std::wstring& text) const;
    // Selects a node as a click would (the selection-change notification
    // reaches the main window before this returns).
    void SelectNode(HTREEITEM node);
    void SelectNode(const std::wstring& text);
    HTREEITEM SelectedNode() const;

    // Clicks tab i of the tab control with the mouse.
    void ClickTab(int i);
    // The page window of tab i.
    HWND Page(int i) const;
    // Clicks a button (no effect when it is disabled, as for a user).
    void ClickButton(HWND dialog, int id);

    // Control state of `dialog` (main window or a page).
    static std::wstring Text(HWND dialog, int id);
    static bool Enabled(HWND dialog, int id);
    static bool Visible(HWND dialog, int id);
    static bool Checked(HWND dialog, int id);

    // Dispatches pending messages of this thread.
    static void Pump();
    // Pumps messages until `condition` holds or `timeout` passes.
    static bool WaitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits for the restart prompt (template 140) of this process.
    static HWND WaitForRebootPrompt(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Saves the screen as a 24-bit .bmp under `path`. Returns false when
    // the screen could not be read or written.
    static bool Screenshot(const std::string& path);

private:
    MessageRecorder messages_;
    RestartRecorder restart_;
    std::unique_ptr<CCorvelDlgApplicationDlg> window_;
};

// Directory for screenshots: <build dir>/tests/gui/screenshots.
std::string ScreenshotDir();

// True when `window` is owned by `owner` and its centre lies within a pixel
// of `owner`'s: where the restart prompt belongs.
bool OwnedAndCentredOver(HWND window, HWND owner);

}  // namespace gui
