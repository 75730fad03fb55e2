// adapterdesk.exe as a process: started with a simulated rig it shows the
// main window with the rig's boards; started without adapterlib.dll beside
// it, it says so and still shows its window. Windows of another process are
// read only with messages that carry no pointers (or texts, which are
// marshalled).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "gui_harness.h"
#include "sim_rig_config.h"

namespace {

namespace fs = std::filesystem;
using gui::DeskHarness;

// MatchWindow compares captions as whole strings, so this must equal the main window's caption
// exactly, spacing included.
const wchar_t kMainCaption[] = L"Corvel Diagnostics  Application";
// ChildTexts returns whole child texts and the test looks for an exact match, so one control of
// the message box must carry exactly this text.
const wchar_t kNoLibrary[] = L"Could not load adapterlib.dll please verify the dll file or dll path";
// The bound of each WaitForWindow poll loop; a window that has not appeared by then gives nullptr.
constexpr auto kStartTimeout = std::chrono::seconds(60);
// WaitExit waits at most this long and then reads the exit code, which is still STILL_ACTIVE if
// the process has not ended.
constexpr DWORD kExitTimeoutMs = 30000;
// Buffer length for window texts; a longer text comes back truncated and then fails every exact
// comparison.
constexpr int kTextMax = 512;

// The test executable's own folder, where the program under test is expected; GetModuleFileNameW
// with nullptr names the current process's module.
fs::path ProgramDir() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

// Carries the criteria into the EnumWindows callback through its LPARAM and carries the match back
// out.
struct WindowSearch {
    DWORD pid;
    const wchar_t* caption;
    HWND found = nullptr;
};

// Returns TRUE to go on for any window that is of another process, hidden or differently
// captioned, and FALSE to stop at the first match; WM_GETTEXT across processes is marshalled by
// the system.
BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lParam) {
    auto* search = reinterpret_cast<WindowSearch*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t caption[kTextMax] = {};
    GetWindowTextW(hwnd, caption, kTextMax);
    if (pid != search->pid || !IsWindowVisible(hwnd) || std::wstring(caption) != search->caption) return TRUE;
    search->found = hwnd;
    return FALSE;
}

// Each poll re-enumerates all top-level windows; found stays nullptr unless MatchWindow set it, so
// a timeout returns nullptr.
HWND WaitForWindow(DWORD pid, const wchar_t* caption) {
    WindowSearch search{pid, caption};
    DeskHarness::WaitUntil(
        [&search] {
            EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        kStartTimeout);
    return search.found;
}

// EnumChildWindows also walks grandchildren, so texts holds every descendant's text, empty ones
// included, in enumeration order.
std::vector<std::wstring> ChildTexts(HWND hwnd) {
    std::vector<std::wstring> texts;
    EnumChildWindows(
        hwnd,
        [](HWND child, LPARAM out) -> BOOL {
            wchar_t text[kTextMax] = {};
            GetWindowTextW(child, text, kTextMax);
            reinterpret_cast<std::vector<std::wstring>*>(out)->push_back(text);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// Repaints every top-level window of `pid` (the pages are windows of their
// own) so that a screenshot shows them whole.
void RedrawProcessWindows(DWORD pid) {
    EnumWindows(
        [](HWND hwnd, LPARAM target) -> BOOL {
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == static_cast<DWORD>(target) && IsWindowVisible(hwnd)) {
                RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            }
            return TRUE;
        },
        static_cast<LPARAM>(pid));
}

// Owns the started process: the constructor starts it, and the destructor kills it if it still
// runs and closes both handles.
class DeskProcess {
public:
    DeskProcess(const fs::path& exe, const fs::path& workDir) {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        // CreateProcessW may write into its command-line buffer, so a writable std::wstring is
        // passed; the quotes keep a path with spaces as one argument.
        std::wstring command = L"\"" + exe.wstring() + L"\"";
        started_ = CreateProcessW(exe.wstring().c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  workDir.wstring().c_str(), &startup, &info_) != FALSE;
    }
    ~DeskProcess() {
        if (!started_) return;
        // A test that failed before closing the window leaves the process running; it is
        // terminated here rather than outliving the test.
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 1);
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    bool Started() const { return started_; }
    DWORD Pid() const { return info_.dwProcessId; }
    // Waits for the end; returns the exit code or STILL_ACTIVE.
    DWORD WaitExit() {
        // The wait result is not checked; a timeout shows up as STILL_ACTIVE from
        // GetExitCodeProcess.
        WaitForSingleObject(info_.hProcess, kExitTimeoutMs);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }

private:
    bool started_ = false;
    PROCESS_INFORMATION info_{};
};

TEST(DeskProcessTest, ShowsTheRigsBoardsAndEndsOnClose) {
    gui::UseRig(cvsim::default_rig_config(), "smoke_rig");
    DeskProcess desk(ProgramDir() / "adapterdesk.exe", fs::current_path());
    ASSERT_TRUE(desk.Started());
    const HWND main = WaitForWindow(desk.Pid(), kMainCaption);
    ASSERT_NE(main, nullptr);
    // TVM_GETCOUNT carries no pointers, so it can be sent to a control of another process; five
    // items are expected for this rig.
    const HWND tree = GetDlgItem(main, 1000);
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 5);
    RedrawProcessWindows(desk.Pid());
    EXPECT_TRUE(DeskHarness::Screenshot(gui::ScreenshotDir() + "/adapterdesk_process.bmp"));
    // Posted, not sent, so the test does not block on the other process; a clean close must end it
    // with code 0.
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(desk.WaitExit(), 0u);
}

TEST(DeskProcessTest, WithoutTheLibraryItSaysSoAndStillOpens) {
    // The executable is copied alone into a folder of its own so that no library lies beside it;
    // the assertion guards against a leftover from an earlier run.
    const fs::path dir = fs::current_path() / "nolib";
    fs::create_directories(dir);
    ASSERT_TRUE(CopyFileW((ProgramDir() / "adapterdesk.exe").wstring().c_str(),
                          (dir / "adapterdesk.exe").wstring().c_str(), FALSE));
    ASSERT_FALSE(fs::exists(dir / "adapterlib.dll"));

    DeskProcess desk(dir / "adapterdesk.exe", dir);
    ASSERT_TRUE(desk.Started());
    const HWND box = WaitForWindow(desk.Pid(), L"adapterdesk");
    ASSERT_NE(box, nullptr);
    const auto texts = ChildTexts(box);
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::wstring(kNoLibrary)), texts.end());
    RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_TRUE(DeskHarness::Screenshot(gui::ScreenshotDir() + "/adapterdesk_no_library.bmp"));
    // Posting IDOK dismisses the message box as the OK button would; only after that does the main
    // window come up.
    PostMessageW(box, WM_COMMAND, IDOK, 0);

    const HWND main = WaitForWindow(desk.Pid(), kMainCaption);
    ASSERT_NE(main, nullptr);
    // Without the library the tree must stay empty.
    EXPECT_EQ(SendMessageW(GetDlgItem(main, 1000), TVM_GETCOUNT, 0, 0), 0);
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(desk.WaitExit(), 0u);
}

}  // namespace
