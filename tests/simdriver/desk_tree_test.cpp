// adapterdesk.exe as a process through the driver: its tree shows the rig's
// two boards and their three ports, each port node carrying its device
// number as adapter index. The tree of another process is read through a
// buffer in that process (tree-view messages carry pointers, which are not
// carried across processes). A screenshot of the window is kept.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tool_location.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// EnumWindows matches this caption exactly, including the double space.
const wchar_t kMainCaption[] = L"Corvel Diagnostics  Application";
constexpr int kTreeId = 1000;
constexpr auto kStartTimeout = 90s;  // the start-up scan waits two seconds per board
constexpr int kTextMax = 260;

// The condition is checked before the deadline, so a condition already met returns true at once;
// otherwise it is retried every 50 ms until it holds or the timeout passes.
template <typename Condition>
bool poll_until(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The desktop tool started from its own directory, so that it finds
// adapterlib.dll beside it; ended when the test ends.
class DeskProcess {
public:
    // CreateProcessW may change its command-line buffer, so it gets a writable wstring. The
    // working directory is the executable's own folder, and started_ stays false if the start
    // fails.
    DeskProcess() {
        const fs::path exe = cv::e2e::tool_path("adapterdesk");
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        std::wstring line = L"adapterdesk";
        started_ = CreateProcessW(exe.wstring().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  exe.parent_path().wstring().c_str(), &startup, &info_) != FALSE;
    }
    // Only a started process is terminated. The destructor waits up to 30 s for it to end before
    // closing both handles.
    ~DeskProcess() {
        if (!started_) return;
        TerminateProcess(info_.hProcess, 0);
        WaitForSingleObject(info_.hProcess, 30000);
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    bool started() const { return started_; }
    DWORD pid() const { return info_.dwProcessId; }
    HANDLE process() const { return info_.hProcess; }

private:
    PROCESS_INFORMATION info_{};
    bool started_ = false;
};

struct WindowSearch {
    DWORD pid;
    HWND found = nullptr;
};

// Windows of other processes, hidden windows and other captions are skipped; returning FALSE stops
// EnumWindows at the first match.
BOOL CALLBACK match_main_window(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t caption[kTextMax] = {};
    GetWindowTextW(hwnd, caption, kTextMax);
    if (pid != search->pid || !IsWindowVisible(hwnd) || std::wstring(caption) != kMainCaption) return TRUE;
    search->found = hwnd;
    return FALSE;
}

// Returns nullptr while the window does not exist yet, which lets poll_until call it again.
HWND find_main_window(DWORD pid) {
    WindowSearch search{pid};
    EnumWindows(match_main_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// item_data holds the tree item's lParam cut to 32 bits; a failed read leaves text "?" and
// item_data -1.
struct Node {
    std::wstring text;
    int depth;
    std::int32_t item_data;
};

// Reads the tree of another process through a TVITEMW and a text buffer
// allocated in that process.
class RemoteTree {
public:
    // One block in the target process holds a TVITEMW followed by the text buffer, and remote_
    // stays null if that allocation fails.
    RemoteTree(HANDLE process, HWND tree) : process_(process), tree_(tree) {
        remote_ = VirtualAllocEx(process_, nullptr, kRemoteSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteTree() {
        if (remote_ != nullptr) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
    }
    RemoteTree(const RemoteTree&) = delete;
    RemoteTree& operator=(const RemoteTree&) = delete;

    bool usable() const { return remote_ != nullptr; }

    std::vector<Node> nodes() {
        std::vector<Node> out;
        walk(TreeView_GetRoot(tree_), 0, &out);
        return out;
    }

private:
    static constexpr SIZE_T kRemoteSize = sizeof(TVITEMW) + kTextMax * sizeof(wchar_t);

    // Depth-first pre-order: each item comes before its children, which all come before its next
    // sibling, giving the same order as the expected list.
    void walk(HTREEITEM item, int depth, std::vector<Node>* out) {
        for (; item != nullptr; item = TreeView_GetNextSibling(tree_, item)) {
            out->push_back(read(item, depth));
            walk(TreeView_GetChild(tree_, item), depth + 1, out);
        }
    }

    // The request is written into the target process and TVM_GETITEMW fills it there. The item and
    // its text are then read back, and any failing step returns the placeholder node.
    Node read(HTREEITEM item, int depth) {
        auto* remote_item = static_cast<TVITEMW*>(remote_);
        auto* remote_text = reinterpret_cast<wchar_t*>(static_cast<char*>(remote_) + sizeof(TVITEMW));
        TVITEMW request{};
        request.mask = TVIF_TEXT | TVIF_PARAM;
        request.hItem = item;
        request.pszText = remote_text;
        request.cchTextMax = kTextMax;
        Node node{L"?", depth, -1};
        if (!WriteProcessMemory(process_, remote_item, &request, sizeof(request), nullptr)) return node;
        if (!SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote_item))) return node;
        TVITEMW answer{};
        wchar_t text[kTextMax] = {};
        if (!ReadProcessMemory(process_, remote_item, &answer, sizeof(answer), nullptr) ||
            !ReadProcessMemory(process_, remote_text, text, sizeof(text), nullptr))
            return node;
        // The last character is forced to NUL in case the text filled the whole buffer.
        text[kTextMax - 1] = L'\0';
        node.text = text;
        node.item_data = static_cast<std::int32_t>(answer.lParam);
        return node;
    }

    HANDLE process_;
    HWND tree_;
    void* remote_ = nullptr;
};

// Saves the window's screen area as a 24-bit .bmp.
bool save_screenshot(HWND window, const fs::path& file) {
    // The capture copies screen pixels inside the window rectangle, so anything covering the
    // window is saved too.
    RECT r{};
    if (!GetWindowRect(window, &r)) return false;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // The bitmap is taken out of the memory DC before GetDIBits, because GetDIBits needs a bitmap
    // that is not selected into a DC.
    SelectObject(memory, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    // A positive height makes GetDIBits return bottom-up rows, the order a .bmp file stores.
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // Rows are padded to 4 bytes; for example, width 101 gives 303 bytes, rounded up to 304.
    const DWORD row = DWORD((width * 3 + 3) & ~3);
    std::vector<char> pixels(std::size_t(row) * std::size_t(height));
    const int lines = GetDIBits(memory, bitmap, 0, UINT(height), pixels.data(),
                                reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // The GDI objects are released before this check, so a failed read leaks nothing.
    if (lines != height) return false;
    BITMAPFILEHEADER head{};
    head.bfType = 0x4D42;  // "BM"
    // The pixels start right after the two headers, with no colour table.
    head.bfOffBits = sizeof(head) + sizeof(info);
    head.bfSize = DWORD(head.bfOffBits + pixels.size());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&head), sizeof(head));
    out.write(reinterpret_cast<const char*>(&info), sizeof(info));
    out.write(pixels.data(), std::streamsize(pixels.size()));
    return bool(out);
}

// The adapter index goes in the high 16 bits and the position in the low 16, so item_data(1, 3) is
// 0x00030001.
std::int32_t item_data(int position, int adapter_index) {
    return std::int32_t(std::uint32_t(adapter_index) << 16 | std::uint32_t(position));
}

TEST(DeskThroughDriver, TreeShowsTheRigsBoardsAndPorts) {
    DeskProcess desk;
    ASSERT_TRUE(desk.started());
    HWND main = nullptr;
    ASSERT_TRUE(poll_until([&] { return (main = find_main_window(desk.pid())) != nullptr; }, kStartTimeout));
    const HWND tree = GetDlgItem(main, kTreeId);
    ASSERT_NE(tree, nullptr);
    // Five items means two board nodes and three port nodes; the count is polled because the
    // start-up scan fills the tree over time.
    ASSERT_TRUE(poll_until([&] { return TreeView_GetCount(tree) == 5; }, kStartTimeout)) << TreeView_GetCount(tree);

    RemoteTree remote(desk.process(), tree);
    ASSERT_TRUE(remote.usable());
    const std::vector<Node> nodes = remote.nodes();
    // Board nodes carry their position and the adapter index of their first port. Port nodes carry
    // their position within the board and their own device number.
    const Node expected[] = {
        {L"Board#MX7A0001", 0, item_data(0, 0)},
        {L"Corvel 10G Fiber Network Adapter", 1, item_data(0, 0)},
        {L"Board#MT8B0002", 0, item_data(1, 2)},
        {L"Corvel Twin 1G Network Adapter", 1, item_data(0, 2)},
        {L"Corvel Twin 1G Network Adapter #2", 1, item_data(1, 3)},
    };
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i].text, expected[i].text);
        EXPECT_EQ(nodes[i].depth, expected[i].depth);
        EXPECT_EQ(nodes[i].item_data, expected[i].item_data);
    }

    // Board nodes opened, so that the screenshot shows the ports too.
    for (HTREEITEM board = TreeView_GetRoot(tree); board != nullptr; board = TreeView_GetNextSibling(tree, board))
        TreeView_Expand(tree, board, TVE_EXPAND);
    // The window is repainted at once so that the expanded nodes are on screen before the capture.
    RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The folder is created relative to the test's current working directory.
    fs::create_directories("screenshots");
    EXPECT_TRUE(save_screenshot(main, "screenshots/desk_through_driver.bmp"));
}

}  // namespace
