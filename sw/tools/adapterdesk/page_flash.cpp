#include "page_flash.h"

#include <commctrl.h>

#include <array>
#include <atomic>
#include <functional>

#include "desk_messages.h"
#include "desk_text.h"
#include "flash_page_logic.h"
#include "info_texts.h"
#include "page_exports_win32.h"
#include "resource.h"

namespace {

constexpr DWORD kModulePathChars = 1024;
constexpr std::size_t kVersionBufferWords = 8;     // 32 bytes
constexpr std::size_t kBoardVersionBuffer = 2048;
constexpr std::size_t kProgressBuffer = 32;

constexpr int kFirmwareControls[] = {IDC_FIRMWARE_GROUP, IDC_ONBOARD_FW_LABEL, IDC_FIRMWARE_VERSION,
                                     IDC_NEW_FW_LABEL,   IDC_NEW_FIRMWARE_VERSION, IDC_BROWSE,
                                     IDC_UPDATE_FIRMWARE, IDC_RESTORE_BACKUP};
constexpr int kMacControls[] = {IDC_MAC_GROUP, IDC_SET_MAC, IDC_CURRENT_MAC_LABEL, IDC_MAC_ADDRESS};
constexpr int kWarnings[] = {IDC_WARNING_OFFLINE, IDC_WARNING_SENSITIVE};

std::atomic<PathChooser*> g_chooser{nullptr};

PathChooser& Chooser() {
    static Win32PathChooser platform;
    PathChooser* injected = g_chooser.load();
    return injected != nullptr ? *injected : platform;
}

}  // namespace

TabPageFlashUpdate::TabPageFlashUpdate(DeskModel& desk) : desk_(desk) {}

void TabPageFlashUpdate::SetPathChooser(PathChooser* chooser) { g_chooser.store(chooser); }

// ---- Page update and clear ------------------------------------------------

void TabPageFlashUpdate::Update() {
    // The selected board is read before the image check, which looks at the
    // board the library read last.
    const std::wstring boardVersion = iBoard != -1 ? BoardFirmwareVersion() : std::wstring();
    const VersionCheck own = CheckDirectory(ProgramDirectory());
    // The page now offers the image beside the program; a folder browsed
    // before (perhaps for another board) no longer counts, so that an update
    // writes the image whose version the page shows.
    updateJob_.path.clear();
    const bool boardNode = iPort == -1 && iBoard != -1;
    EnableItem(IDC_UPDATE_FIRMWARE, own.ok && boardNode);
    SetItemText(IDC_NEW_FIRMWARE_VERSION, own.ok && !own.version.empty() ? own.version : desk::kClickBrowseText);
    SetItemText(IDC_FIRMWARE_VERSION, desk::kNotAvailable);
    SetItemText(IDC_MAC_ADDRESS, desk::kNotAvailable);
    EnableItem(IDC_BROWSE, true);
    EnableItem(IDC_RESTORE_BACKUP, true);
    EnableItem(IDC_SET_MAC, false);
    ShowItem(IDC_SET_MAC, false);
    if (iDevice == -1) EnableFlashButtons(false, false, false);
    if (iBoard != -1) SetItemText(IDC_FIRMWARE_VERSION, boardVersion);
    if (iPort != -1) EnableFlashButtons(false, false, false);
    ApplyVisibility();
    ActivateMain();
}

void TabPageFlashUpdate::ApplyVisibility() {
    const bool portNode = iPort != -1;
    const bool boardNode = !portNode && iBoard != -1;
    if (!portNode && !boardNode) {
        for (int id : kFirmwareControls) ShowItem(id, true);
        for (int id : kMacControls) ShowItem(id, true);
        return;
    }
    for (int id : kFirmwareControls) ShowItem(id, boardNode);
    for (int id : kMacControls) ShowItem(id, false);
    SetItemText(IDC_FLASH_MESSAGE, desk::kSelectBoardText);
    ShowItem(IDC_FLASH_MESSAGE, portNode);
    if (portNode) {
        for (int id : kWarnings) ShowItem(id, false);
    }
}

void TabPageFlashUpdate::Clear() {
    EnableFlashButtons(false, false, false);
    SetItemText(IDC_FLASH_MESSAGE, L"");
    ShowItem(IDC_FLASH_MESSAGE, false);
    ActivateMain();
}

// ---- Versions -------------------------------------------------------------

// The directory of the program's own file, ending in a backslash. Cut at
// the last separator so that a renamed program still finds its images.
std::wstring TabPageFlashUpdate::ProgramDirectory() const {
    std::array<wchar_t, kModulePathChars> path{};
    GetModuleFileNameW(nullptr, path.data(), kModulePathChars);
    std::wstring directory = path.data();
    const auto separator = directory.find_last_of(L"\\/");
    if (separator != std::wstring::npos) directory.erase(separator + 1);
    return directory;
}

TabPageFlashUpdate::VersionCheck TabPageFlashUpdate::CheckDirectory(const std::wstring& directory) {
    const auto text = ToCodePage(desk::ImageDirectoryOf(directory));
    if (!text) return {};
    std::array<std::int32_t, kVersionBufferWords> version{};
    const auto result = GuardedCall(desk_.MainHwnd(), [&] {
        return LibraryPageExports().GetFirmwareFileVersion(text->c_str(), version.data());
    });
    if (result != 0) return {};
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(version[0]) >> (8 * i));
    }
    return {true, desk::VersionText(bytes)};
}

// Reading the board's version also makes the selected board the library's
// current device, the board whose image the next directory check finds.
std::wstring TabPageFlashUpdate::BoardFirmwareVersion() {
    std::array<std::uint8_t, kBoardVersionBuffer> buffer{};
    const auto result = GuardedCall(desk_.MainHwnd(), [&] {
        return LibraryPageExports().GetBoardFirmwareVersion(iDevice, buffer.data());
    });
    return result ? desk::VersionText(buffer) : std::wstring();
}

// ---- Buttons --------------------------------------------------------------

bool TabPageFlashUpdate::OnCommand(int id, int notifyCode) {
    if (notifyCode == BN_CLICKED) {
        switch (id) {
            case IDC_BROWSE: Browse(); return true;
            case IDC_UPDATE_FIRMWARE: StartUpdate(); return true;
            case IDC_RESTORE_BACKUP: StartRestore(); return true;
            default: break;
        }
    }
    return id == IDOK || id == IDCANCEL;  // Enter and Escape must not close the page
}

// Runs a chooser modal to the main window, with the page's own buttons
// disabled as well: while it is open neither the tree nor the page can
// change which board the chosen file or folder is for.
std::wstring TabPageFlashUpdate::ChooseModally(const std::function<std::wstring(HWND)>& choose) {
    EnableWindow(Hwnd(), FALSE);
    const std::wstring chosen = choose(desk_.MainHwnd());
    EnableWindow(Hwnd(), TRUE);
    return chosen;
}

void TabPageFlashUpdate::Browse() {
    ActivateMain();
    SetItemText(IDC_NEW_FIRMWARE_VERSION, desk::kClickBrowseText);
    const std::wstring folder =
        ChooseModally([](HWND owner) { return Chooser().ChooseFolder(owner, desk::kBrowseTitle); });
    if (folder.empty()) return;
    updateJob_.path = folder;
    BoardFirmwareVersion();  // the folder's image is checked for the selected board
    const VersionCheck check = CheckDirectory(folder);
    if (check.ok) {
        EnableItem(IDC_UPDATE_FIRMWARE, true);
        SetItemText(IDC_NEW_FIRMWARE_VERSION, check.version);
        return;
    }
    updateJob_.path.clear();
    EnableItem(IDC_UPDATE_FIRMWARE, false);
}

void TabPageFlashUpdate::StartUpdate() {
    const std::optional<std::int32_t> adapterIndex = desk::JobAdapterIndex(iDevice);
    if (!adapterIndex) return;
    BeginOperation(kUpdateOperation);
    // Without a successful Browse the image next to the program, whose
    // version the page shows, is the one used.
    FlashJob job{updateJob_.path, *adapterIndex};
    if (job.path.empty()) job.path = ProgramDirectory();
    updateJob_.adapterIndex = job.adapterIndex;
    updateWorkerStarted_ = StartUpdateWorker(desk_.MainHwnd(), job);
    EnableFlashButtons(false, false, false);
    ShowBusyControls(false);
    SendMessageW(desk_.MainHwnd(), WM_DESK_DISABLE_EXIT, 0, 0);
}

void TabPageFlashUpdate::StartRestore() {
    const std::optional<std::int32_t> adapterIndex = desk::JobAdapterIndex(iDevice);
    if (!adapterIndex) return;
    ActivateMain();
    const std::wstring path = ChooseModally([](HWND owner) { return Chooser().ChooseFile(owner); });
    if (!path.empty()) {
        restoreJob_ = {path, *adapterIndex};
        BeginOperation(kRestoreOperation);
        restoreProgress_.Start();
        restoreWorkerStarted_ = StartRestoreWorker(desk_.MainHwnd(), restoreJob_);
        EnableFlashButtons(false, false, false);
        ShowBusyControls(false);
        SendMessageW(desk_.MainHwnd(), WM_DESK_DISABLE_EXIT, 0, 0);
    }
    ActivateMain();
}

// Disables the main window and starts the progress timer. The bar starts
// empty: a second operation must not begin with the last one's full bar.
void TabPageFlashUpdate::BeginOperation(const wchar_t* name) {
    operation_ = name;
    bar_.SetRange(0, desk::ProgressBarModel::kDefaultMax);
    bar_.SetPos(0);
    SendItemMessage(IDC_FLASH_PROGRESS, PBM_SETRANGE32, 0, desk::ProgressBarModel::kDefaultMax);
    SendItemMessage(IDC_FLASH_PROGRESS, PBM_SETPOS, 0, 0);
    updateProgress_.Start();
    running_ = true;
    EnableWindow(desk_.MainHwnd(), FALSE);
    SetTimer(Hwnd(), kTimerId, kTimerMs, nullptr);
}

// ---- Timer and stage display ---------------------------------------------

bool TabPageFlashUpdate::OnTimer(UINT_PTR timerId) {
    if (timerId != kTimerId) return false;
    if (!running_) return true;  // a tick left over from an ended operation
    const bool started = operation_ == kRestoreOperation ? restoreWorkerStarted_ : updateWorkerStarted_;
    if (!started) {
        WorkerNotStarted();
        return true;
    }
    std::array<std::uint8_t, kProgressBuffer> record{};
    const auto result = GuardedCall(desk_.MainHwnd(), [&] {
        return LibraryPageExports().GetFlashProgressInfo(record.data());
    });
    if (result != 0) return true;
    if (operation_ == kRestoreOperation) {
        ShowRestoreTick();
    } else {
        ShowUpdateStage(static_cast<std::int32_t>(desk::U32Field(record, 0)));
    }
    return true;
}

void TabPageFlashUpdate::ShowUpdateStage(std::int32_t stageField) {
    const int stage = desk::DisplayedUpdateStage(stageField);
    updateProgress_.OnStage(stage, bar_);
    ShowProgress(desk::UpdateStageText(stage));
}

void TabPageFlashUpdate::ShowRestoreTick() {
    restoreProgress_.OnTick(bar_);
    ShowItem(IDC_NEW_FW_LABEL, false);
    ShowItem(IDC_NEW_FIRMWARE_VERSION, false);
    ShowProgress(desk::kRestoreStageText);
}

void TabPageFlashUpdate::ShowProgress(const std::wstring& stageText) {
    SendItemMessage(IDC_FLASH_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(bar_.Pos()), 0);
    SetItemText(IDC_STAGE_TEXT, stageText);
    ShowBusyControls(true);
}

void TabPageFlashUpdate::WorkerNotStarted() {
    KillTimer(Hwnd(), kTimerId);
    EnableFlashButtons(true, true, true);
    ShowItem(IDC_FLASH_PROGRESS, false);
    for (int id : kWarnings) ShowItem(id, false);
    ShowRestartPrompt(desk_.MainHwnd());
}

// ---- End of an operation --------------------------------------------------

void TabPageFlashUpdate::OnFlashEnd() {
    KillTimer(Hwnd(), kTimerId);
    running_ = false;
    EnableWindow(desk_.MainHwnd(), TRUE);
    EnableFlashButtons(true, false, true);
    ShowBusyControls(false);
    if (operation_ == kRestoreOperation) {
        ShowItem(IDC_NEW_FW_LABEL, true);
        ShowItem(IDC_NEW_FIRMWARE_VERSION, true);
    }
    ActivateMain();
}

// ---- Helpers --------------------------------------------------------------

void TabPageFlashUpdate::EnableFlashButtons(bool browse, bool update, bool restore) {
    EnableItem(IDC_BROWSE, browse);
    EnableItem(IDC_UPDATE_FIRMWARE, update);
    EnableItem(IDC_RESTORE_BACKUP, restore);
}

// The stage text, the progress bar and both warnings.
void TabPageFlashUpdate::ShowBusyControls(bool visible) {
    ShowItem(IDC_STAGE_TEXT, visible);
    ShowItem(IDC_FLASH_PROGRESS, visible);
    for (int id : kWarnings) ShowItem(id, visible);
}

void TabPageFlashUpdate::ActivateMain() { SendMessageW(desk_.MainHwnd(), WM_DESK_ACTIVATE, 0, 0); }

bool TabPageFlashUpdate::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& /*result*/) {
    if (message == WM_SHOWWINDOW) ActivateMain();
    return false;
}
