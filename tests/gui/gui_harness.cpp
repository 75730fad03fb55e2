/*
 * Implements the harness: rig directories and the environment, recorders that take the place of
 * message boxes and the restart steps, and the DeskHarness that drives the main window by sending
 * messages on the calling thread. The constructor installs both recorders before creating the
 * window, and the destructor removes them only after the window is destroyed and freed, so boxes
 * and restarts during start-up or teardown are recorded too. Each action ends with Pump, so the
 * window's handlers have run when it returns. WaitUntil and WaitForRebootPrompt keep pumping while
 * they poll for work that finishes later.
 */
#include "gui_harness.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include "reboot_dialog.h"
#include "resource.h"
#include "sim_rig_file.h"

namespace gui {

namespace fs = std::filesystem;

namespace {

// How long WaitUntil sleeps between checks at most; a message arriving wakes it earlier.
constexpr DWORD kPollMs = 20;
// Buffer size, in wide characters, for tree item and control texts; longer texts come back cut to
// 1023 characters.
constexpr int kTextMax = 1024;
constexpr WORD kBitmapMagic = 0x4D42;  // "BM"
constexpr int kBitsPerPixel = 24;

}  // namespace

// ---- Rigs and environment -------------------------------------------------------

void SetEnv(const char* name, const std::string& value) {
    // _putenv_s updates the C runtime's copy that getenv reads. SetEnvironmentVariableA updates
    // the Win32 block, where an empty value deletes the variable.
    _putenv_s(name, value.c_str());
    SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

std::string UseRig(const cvsim::RigConfig& config, const std::string& name) {
    // The library keeps the first rig's flash files mapped: a rig is made
    // once per program and reused by every suite that asks for it again.
    static std::map<std::string, std::string> made;
    // A cached name is pointed at again even when another rig was selected in between.
    if (auto it = made.find(name); it != made.end()) {
        SetEnv("CV_NIC_SIM", it->second);
        return it->second;
    }
    const fs::path dir = fs::current_path() / name;
    // Clears what an earlier run left, so old files do not mix with the new rig.
    fs::remove_all(dir);
    std::string error;
    if (!cvsim::create_rig_directory(config, dir.string(), &error)) throw std::runtime_error("rig: " + error);
    SetEnv("CV_NIC_SIM", dir.string());
    made[name] = dir.string();
    return dir.string();
}

std::string RigFile(const std::string& rigDir, const std::string& file) { return (fs::path(rigDir) / file).string(); }

std::string ScreenshotDir() {
    const fs::path dir = fs::current_path() / "screenshots";
    fs::create_directories(dir);
    return dir.string();
}

bool OwnedAndCentredOver(HWND window, HWND owner) {
    RECT outer{};
    RECT own{};
    if (GetWindow(window, GW_OWNER) != owner || !GetWindowRect(owner, &outer) || !GetWindowRect(window, &own))
        return false;
    // A pixel of slack either way absorbs the integer halving of odd sizes: an owner spanning
    // 0..301 and a window spanning 100..201 both have centre 150.
    const auto within_a_pixel = [](LONG a, LONG b) { return a - b <= 1 && b - a <= 1; };
    return within_a_pixel((own.left + own.right) / 2, (outer.left + outer.right) / 2) &&
           within_a_pixel((own.top + own.bottom) / 2, (outer.top + outer.bottom) / 2);
}

// ---- Recorders ----------------------------------------------------------------------

MessageRecorder::MessageRecorder()
    : MessageSink{.context = this, .Show = [](void* c, HWND, const std::wstring& text, const std::wstring&) {
                      // Caption and owner are dropped; only the text is kept, under the mutex.
                      static_cast<MessageRecorder*>(c)->Record(text);
                  }} {}

void MessageRecorder::Record(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.push_back(text);
}

std::vector<std::wstring> MessageRecorder::Texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

bool MessageRecorder::Contains(const std::wstring& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(texts_.begin(), texts_.end(), text) != texts_.end();
}

void MessageRecorder::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.clear();
}

namespace {
RestartRecorder& RecorderOf(void* context) { return *static_cast<RestartRecorder*>(context); }
}  // namespace

RestartRecorder::RestartRecorder()
    : RestartSteps{.context = this,
                   .open_token =
                       [](void* c) {
                           // Opening the token always succeeds and is counted.
                           ++RecorderOf(c).tokenOpens;
                           return true;
                       },
                   .enable_shutdown_privilege = [](void* c) { return RecorderOf(c).grantPrivilege; },
                   .restart_system =
                       [](void* c, uint32_t flags, uint32_t reason) {
                           // Counts the restart, keeps its flags and reason, and reports success
                           // without restarting anything.
                           RestartRecorder& recorder = RecorderOf(c);
                           ++recorder.restarts;
                           recorder.lastFlags = flags;
                           recorder.lastReason = reason;
                           return true;
                       },
                   .close_token = [](void*) {}} {}

// ---- The main window under test -------------------------------------------------------

DeskHarness::DeskHarness() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), 0xFF};
    InitCommonControlsEx(&controls);
    // Installed before the window exists, because creation runs the start-up scan, which may
    // already show boxes or prompts.
    SetMessageSink(&messages_);
    RebootDialog::SetRestartSteps(&restart_);
    window_ = std::make_unique<CCorvelDlgApplicationDlg>();
    if (!window_->CreateModeless()) throw std::runtime_error("main window not created");
    // Dispatches what creation posted, so the tree and pages are filled when the constructor
    // returns.
    Pump();
}

DeskHarness::~DeskHarness() {
    // The handle is null when the test already ended the window.
    if (window_->Hwnd() != nullptr) DestroyWindow(window_->Hwnd());
    Pump();
    window_.reset();
    // Removed only after window_ is freed, so no late message reaches a recorder that is gone.
    RebootDialog::SetRestartSteps(nullptr);
    SetMessageSink(nullptr);
}

// Depth-first, each item before its children, which matches display order; lParam becomes
// itemData, cut to 32 bits.
static void CollectNodes(HWND tree, HTREEITEM first, int depth, std::vector<TreeNode>& nodes) {
    for (HTREEITEM item = first; item != nullptr; item = TreeView_GetNextSibling(tree, item)) {
        wchar_t text[kTextMax] = {};
        TVITEMW tv{};
        tv.mask = TVIF_TEXT | TVIF_PARAM;
        tv.hItem = item;
        tv.pszText = text;
        tv.cchTextMax = kTextMax;
        TreeView_GetItem(tree, &tv);
        nodes.push_back(TreeNode{item, text, static_cast<uint32_t>(tv.lParam), depth});
        CollectNodes(tree, TreeView_GetChild(tree, item), depth + 1, nodes);
    }
}

std::vector<TreeNode> DeskHarness::Nodes() const {
    std::vector<TreeNode> nodes;
    const HWND tree = GetDlgItem(Main(), IDC_TREE_ADAPTERS);
    CollectNodes(tree, TreeView_GetRoot(tree), 0, nodes);
    return nodes;
}

HTREEITEM DeskHarness::FindNode(const std::wstring& text) const {
    for (const TreeNode& node : Nodes()) {
        // The first match in display order wins; later nodes with the same text are never found.
        if (node.text == text) return node.item;
    }
    return nullptr;
}

void DeskHarness::SelectNode(HTREEITEM node) {
    TreeView_SelectItem(GetDlgItem(Main(), IDC_TREE_ADAPTERS), node);
    Pump();
}

void DeskHarness::SelectNode(const std::wstring& text) {
    HTREEITEM node = FindNode(text);
    if (node == nullptr) throw std::runtime_error("no tree node with that text");
    SelectNode(node);
}

HTREEITEM DeskHarness::SelectedNode() const { return TreeView_GetSelection(GetDlgItem(Main(), IDC_TREE_ADAPTERS)); }

void DeskHarness::ClickTab(int i) {
    const HWND tab = GetDlgItem(Main(), IDC_TAB_PAGES);
    RECT rect{};
    // The rect is in the tab control's client coordinates, as the mouse messages expect. For a tab
    // that does not exist it stays zero and the click lands at 0,0.
    TabCtrl_GetItemRect(tab, i, &rect);
    const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    // Both messages are sent synchronously, so the page switch has been handled before Pump.
    SendMessageW(tab, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(tab, WM_LBUTTONUP, 0, point);
    Pump();
}

HWND DeskHarness::Page(int i) const { return window_->Tabs().Page(i); }

void DeskHarness::ClickButton(HWND dialog, int id) {
    // A disabled button ignores BM_CLICK.
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
    Pump();
}

std::wstring DeskHarness::Text(HWND dialog, int id) {
    wchar_t text[kTextMax] = {};
    GetDlgItemTextW(dialog, id, text, kTextMax);
    return text;
}

bool DeskHarness::Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

bool DeskHarness::Visible(HWND dialog, int id) {
    // Reads the control's own WS_VISIBLE style, so a hidden parent page does not make this false.
    return (GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

bool DeskHarness::Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void DeskHarness::Pump() {
    MSG msg;
    // Dispatches only what is already queued and returns without waiting.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The condition is checked at least once, even with a zero timeout; false comes only after the
// deadline passes with it still false.
bool DeskHarness::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Pump();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Sleeps for up to kPollMs, or until input arrives, so messages posted by workers are
        // handled promptly.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kPollMs, QS_ALLINPUT);
    }
}

namespace {

struct PromptSearch {
    HWND found = nullptr;
};

// Skips windows of other processes and hidden ones; the first top-level window with an
// IDC_REBOOT_NOW child is the prompt, and returning FALSE stops the enumeration.
BOOL CALLBACK FindPrompt(HWND hwnd, LPARAM lParam) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd)) return TRUE;
    if (GetDlgItem(hwnd, IDC_REBOOT_NOW) == nullptr) return TRUE;
    reinterpret_cast<PromptSearch*>(lParam)->found = hwnd;
    return FALSE;
}

}  // namespace

HWND DeskHarness::WaitForRebootPrompt(std::chrono::milliseconds timeout) {
    PromptSearch search;
    WaitUntil(
        [&search] {
            // Once found, search.found stays set, and the condition holds from then on.
            EnumWindows(FindPrompt, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeout);
    // Null when no prompt appeared before the timeout.
    return search.found;
}

bool DeskHarness::Screenshot(const std::string& path) {
    Pump();
    // The primary screen only.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // The bitmap is deselected first, because GetDIBits requires that it not be selected into a
    // device context.
    SelectObject(memory, old);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = width;
    // A positive height gives bottom-up rows, the order a .bmp stores them in.
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = kBitsPerPixel;
    info.biCompression = BI_RGB;
    // Rows are padded to 4 bytes. For width 1366: 1366*24 = 32784, +31 = 32815, /32 = 1025, *4 =
    // 4100 bytes, the 4098 pixel bytes plus 2 of padding.
    const DWORD stride = ((width * kBitsPerPixel + 31) / 32) * 4;
    std::vector<char> pixels(static_cast<std::size_t>(stride) * height);
    const int lines = GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
                                DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // When fewer lines were read, no file is written at all.
    if (lines != height) return false;

    BITMAPFILEHEADER file{};
    file.bfType = kBitmapMagic;
    // The pixels follow the two headers directly; 24-bit images have no colour table.
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&info), sizeof(info));
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    // False when the file could not be opened or any write failed.
    return out.good();
}

}  // namespace gui
