#include "page_flash.h"

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <array>
#include <atomic>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "flash_update_rules.h"
#include "info_texts.h"
#include "library_calls.h"
#include "library_exports.h"
#include "reboot_dialog.h"
#include "record_fields.h"
#include "resource.h"
#include "result_numbers.h"

namespace {

constexpr DWORD kModulePathChars = 1024;
constexpr std::size_t kVersionBufferWords = 8;  // 32 bytes
constexpr std::size_t kBoardVersionBuffer = 2048;
constexpr std::size_t kProgressBuffer = 32;
constexpr int kCodePageLimit = 1023;
constexpr UINT kNoNewFolderButton = 0x200;  // BIF_NONEWFOLDERBUTTON
constexpr std::size_t kFilePathChars = 1024;

constexpr int kFirmwareControls[] = {IDC_FIRMWARE_GROUP, IDC_ONBOARD_FW_LABEL,     IDC_FIRMWARE_VERSION,
                                     IDC_NEW_FW_LABEL,   IDC_NEW_FIRMWARE_VERSION, IDC_BROWSE,
                                     IDC_UPDATE_FIRMWARE, IDC_RESTORE_BACKUP};
constexpr int kMacControls[] = {IDC_MAC_GROUP, IDC_SET_MAC, IDC_CURRENT_MAC_LABEL, IDC_MAC_ADDRESS};
constexpr int kWarnings[] = {IDC_WARNING_OFFLINE, IDC_WARNING_SENSITIVE};

// ---- The platform's choosers --------------------------------------------------------

// No root: the browser starts at the platform's default place.
std::wstring ChooseFolderWithShell(void* /*context*/, HWND hOwner, const std::wstring& sTitle) {
    BROWSEINFOW info{};
    info.hwndOwner = hOwner;
    info.pidlRoot = nullptr;
    info.lpszTitle = sTitle.c_str();
    info.ulFlags = kNoNewFolderButton;
    LPITEMIDLIST pItems = SHBrowseForFolderW(&info);
    if (pItems == nullptr) return {};
    std::array<wchar_t, MAX_PATH> caPath{};
    const bool bOk = SHGetPathFromIDListW(pItems, caPath.data()) != FALSE;
    CoTaskMemFree(pItems);
    return bOk ? std::wstring(caPath.data()) : std::wstring();
}

// No filter, no default name or extension, the read-only box hidden.
std::wstring ChooseFileToOpen(void* /*context*/, HWND hOwner) {
    std::array<wchar_t, kFilePathChars> caPath{};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = hOwner;
    dialog.lpstrFile = caPath.data();
    dialog.nMaxFile = static_cast<DWORD>(caPath.size());
    dialog.Flags = OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&dialog)) return {};
    return caPath.data();
}

constexpr PathChooser kPlatformChooser = {
    .context = nullptr,
    .ChooseFolder = ChooseFolderWithShell,
    .ChooseFile = ChooseFileToOpen,
};

std::atomic<const PathChooser*> g_pChooser{nullptr};

const PathChooser& Chooser() {
    const PathChooser* pInjected = g_pChooser.load();
    return pInjected != nullptr ? *pInjected : kPlatformChooser;
}

// ---- Library calls from the page and its workers --------------------------------------

// The text in the system's code page, at most 1023 bytes; nullopt when it
// does not convert or is longer.
std::optional<std::string> ToCodePage(const std::wstring& sText) {
    if (sText.empty()) return std::string();
    const int iLength = static_cast<int>(sText.size());
    const int iBytes = WideCharToMultiByte(CP_ACP, 0, sText.data(), iLength, nullptr, 0, nullptr, nullptr);
    if (iBytes <= 0 || iBytes > kCodePageLimit) return std::nullopt;
    std::vector<char> caText(static_cast<std::size_t>(iBytes));
    WideCharToMultiByte(CP_ACP, 0, sText.data(), iLength, caText.data(), iBytes, nullptr, nullptr);
    return std::string(caText.begin(), caText.end());
}

using LibraryCall = std::function<desk::ExportResult(const desk::LibraryExports& exports)>;
using LibraryPathCall = std::function<desk::ExportResult(const desk::LibraryExports& exports, const char* sPath)>;

// Runs `call` with the library loaded again for it; a failure raised during
// the call is shown in a message box with its own description and counts
// as -1.
desk::ExportResult GuardedCall(HWND hOwner, const LibraryCall& call) {
    try {
        return call(FreshLibraryExports());
    } catch (const std::exception& failure) {
        ShowMessage(hOwner, desk::widen_bytes(failure.what()));
        return cv::result::kFailed;
    }
}

// A worker's one long call, given `sPath` in the system's code page;
// nullopt, and nothing called, when the path does not convert.
desk::ExportResult GuardedPathCall(const std::wstring& sPath, const LibraryPathCall& call) {
    const auto sCodePagePath = ToCodePage(sPath);
    if (!sCodePagePath) return std::nullopt;
    return GuardedCall(nullptr,
                       [&](const desk::LibraryExports& exports) { return call(exports, sCodePagePath->c_str()); });
}

// The directory of the program's own file, ending in a backslash. Cut at
// the last separator so that a renamed program still finds its images.
std::wstring ProgramDirectory() {
    std::array<wchar_t, kModulePathChars> caPath{};
    GetModuleFileNameW(nullptr, caPath.data(), kModulePathChars);
    std::wstring sDirectory = caPath.data();
    const auto uSeparator = sDirectory.find_last_of(L"\\/");
    if (uSeparator != std::wstring::npos) sDirectory.erase(uSeparator + 1);
    return sDirectory;
}

// ---- The worker threads --------------------------------------------------------------
// Each makes its one long library call, then shows its message and the
// restart prompt, or hands control back to the main window with WM_USER + 3.

// Shows the restart prompt modally on the calling thread, owned by and
// centred over the main window.
void ShowRestartPrompt(HWND hMainWindow) { RebootDialog(hMainWindow).Show(); }

void EndOperation(HWND hMainWindow) { SendMessageW(hMainWindow, WM_DESK_FLASH_END, 0, 0); }

void RunUpdate(HWND hMainWindow, const FlashJob& job) {
    const desk::ExportResult result =
        GuardedPathCall(job.sPath, [&](const desk::LibraryExports& exports, const char* sDirectory) {
            return exports.UpdateFlash(exports.context, job.iAdapterIndex, sDirectory);
        });
    switch (desk::update_ending_for(result)) {
        case desk::UpdateEnding::kCompleted:
            ShowMessage(nullptr, desk::kUpdateCompletedText);
            ShowRestartPrompt(hMainWindow);
            break;
        case desk::UpdateEnding::kFailedFlashTouched:
            ShowMessage(nullptr, desk::update_failed_text(result));
            ShowRestartPrompt(hMainWindow);
            break;
        case desk::UpdateEnding::kFailedUntouched:
            ShowMessage(nullptr, desk::update_failed_text(result));
            EndOperation(hMainWindow);
            break;
    }
}

void RunRestore(HWND hMainWindow, const FlashJob& job) {
    const desk::ExportResult result =
        GuardedPathCall(job.sPath, [&](const desk::LibraryExports& exports, const char* sBackupPath) {
            return exports.RestoreBackupFlash(exports.context, job.iAdapterIndex, sBackupPath);
        });
    if (result == 0) {
        ShowMessage(nullptr, desk::kRestoreCompletedText);
        ShowRestartPrompt(hMainWindow);
        return;
    }
    ShowMessage(nullptr, desk::kRestoreFailedText);
    EndOperation(hMainWindow);
}

// Starts `run` on a thread of its own; false when it could not start.
bool StartWorker(void (*run)(HWND, const FlashJob&), HWND hMainWindow, const FlashJob& job) {
    try {
        std::thread(run, hMainWindow, job).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

const PathChooser& PlatformPathChooser() { return kPlatformChooser; }

TabPageFlashUpdate::TabPageFlashUpdate(const PageHost& host) : host(host) {}

void TabPageFlashUpdate::SetPathChooser(const PathChooser* pChooser) { g_pChooser.store(pChooser); }

// ---- Page update and clear ------------------------------------------------

void TabPageFlashUpdate::Update() {
    // The selected board is read before the image check, which looks at the
    // board the library read last.
    const std::wstring sBoardVersion = selection.board != -1 ? BoardFirmwareVersion() : std::wstring();
    const VersionCheck own = CheckDirectory(ProgramDirectory());
    // The page now offers the image beside the program; a folder browsed
    // before (perhaps for another board) no longer counts, so that an update
    // writes the image whose version the page shows.
    updateJob.sPath.clear();
    const bool bBoardNode = selection.port == -1 && selection.board != -1;
    EnableItem(IDC_UPDATE_FIRMWARE, own.bOk && bBoardNode);
    SetItemText(IDC_NEW_FIRMWARE_VERSION, own.bOk && !own.sVersion.empty() ? own.sVersion : desk::kClickBrowseText);
    SetItemText(IDC_FIRMWARE_VERSION, desk::kNotAvailable);
    SetItemText(IDC_MAC_ADDRESS, desk::kNotAvailable);
    EnableItem(IDC_BROWSE, true);
    EnableItem(IDC_RESTORE_BACKUP, true);
    EnableItem(IDC_SET_MAC, false);
    ShowItem(IDC_SET_MAC, false);
    if (selection.device == -1) EnableFlashButtons(false, false, false);
    if (selection.board != -1) SetItemText(IDC_FIRMWARE_VERSION, sBoardVersion);
    if (selection.port != -1) EnableFlashButtons(false, false, false);
    ApplyVisibility();
    ActivateMain();
}

void TabPageFlashUpdate::ApplyVisibility() {
    const bool bPortNode = selection.port != -1;
    const bool bBoardNode = !bPortNode && selection.board != -1;
    if (!bPortNode && !bBoardNode) {
        for (int iId : kFirmwareControls) ShowItem(iId, true);
        for (int iId : kMacControls) ShowItem(iId, true);
        return;
    }
    for (int iId : kFirmwareControls) ShowItem(iId, bBoardNode);
    for (int iId : kMacControls) ShowItem(iId, false);
    SetItemText(IDC_FLASH_MESSAGE, desk::kSelectBoardText);
    ShowItem(IDC_FLASH_MESSAGE, bPortNode);
    if (bPortNode) {
        for (int iId : kWarnings) ShowItem(iId, false);
    }
}

void TabPageFlashUpdate::Clear() {
    EnableFlashButtons(false, false, false);
    SetItemText(IDC_FLASH_MESSAGE, L"");
    ShowItem(IDC_FLASH_MESSAGE, false);
    ActivateMain();
}

// ---- Versions -------------------------------------------------------------

TabPageFlashUpdate::VersionCheck TabPageFlashUpdate::CheckDirectory(const std::wstring& sDirectory) {
    const auto sText = ToCodePage(desk::image_directory_of(sDirectory));
    if (!sText) return {};
    std::array<std::int32_t, kVersionBufferWords> caVersion{};
    const desk::ExportResult result = GuardedCall(host.window, [&](const desk::LibraryExports& exports) {
        return exports.GetFirmwareFileVersion(exports.context, sText->c_str(), caVersion.data());
    });
    if (result != 0) return {};
    std::array<std::uint8_t, 4> caBytes{};
    for (std::size_t uByte = 0; uByte < caBytes.size(); ++uByte) {
        caBytes[uByte] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(caVersion[0]) >> (8 * uByte));
    }
    return {true, desk::version_text(caBytes)};
}

// Reading the board's version also makes the selected board the library's
// current device, the board whose image the next directory check finds.
std::wstring TabPageFlashUpdate::BoardFirmwareVersion() {
    std::array<std::uint8_t, kBoardVersionBuffer> caVersion{};
    const desk::ExportResult result = GuardedCall(host.window, [&](const desk::LibraryExports& exports) {
        return exports.GetBoardFirmwareVersion(exports.context, selection.device, caVersion.data());
    });
    return result ? desk::version_text(caVersion) : std::wstring();
}

// ---- Buttons --------------------------------------------------------------

bool TabPageFlashUpdate::OnCommand(int iId, int iNotifyCode) {
    if (iNotifyCode == BN_CLICKED) {
        switch (iId) {
            case IDC_BROWSE: Browse(); return true;
            case IDC_UPDATE_FIRMWARE: StartUpdate(); return true;
            case IDC_RESTORE_BACKUP: StartRestore(); return true;
            default: break;
        }
    }
    return iId == IDOK || iId == IDCANCEL;  // Enter and Escape must not close the page
}

// Runs a chooser modal to the main window, with the page's own buttons
// disabled as well: while it is open neither the tree nor the page can
// change which board the chosen file or folder is for.
std::wstring TabPageFlashUpdate::ChooseModally(const std::function<std::wstring(HWND)>& choose) {
    EnableWindow(Hwnd(), FALSE);
    const std::wstring sChosen = choose(host.window);
    EnableWindow(Hwnd(), TRUE);
    return sChosen;
}

void TabPageFlashUpdate::Browse() {
    ActivateMain();
    SetItemText(IDC_NEW_FIRMWARE_VERSION, desk::kClickBrowseText);
    const std::wstring sFolder = ChooseModally([](HWND hOwner) {
        const PathChooser& chooser = Chooser();
        return chooser.ChooseFolder(chooser.context, hOwner, desk::kBrowseTitle);
    });
    if (sFolder.empty()) return;
    updateJob.sPath = sFolder;
    BoardFirmwareVersion();  // the folder's image is checked for the selected board
    const VersionCheck check = CheckDirectory(sFolder);
    if (check.bOk) {
        EnableItem(IDC_UPDATE_FIRMWARE, true);
        SetItemText(IDC_NEW_FIRMWARE_VERSION, check.sVersion);
        return;
    }
    updateJob.sPath.clear();
    EnableItem(IDC_UPDATE_FIRMWARE, false);
}

void TabPageFlashUpdate::StartUpdate() {
    const std::optional<std::int32_t> iAdapterIndex = desk::job_adapter_index(selection.device);
    if (!iAdapterIndex) return;
    BeginOperation(kUpdateOperation);
    // Without a successful Browse the image next to the program, whose
    // version the page shows, is the one used.
    FlashJob job{updateJob.sPath, *iAdapterIndex};
    if (job.sPath.empty()) job.sPath = ProgramDirectory();
    updateJob.iAdapterIndex = job.iAdapterIndex;
    bUpdateWorkerStarted = StartWorker(RunUpdate, host.window, job);
    EnableFlashButtons(false, false, false);
    ShowBusyControls(false);
    SendMessageW(host.window, WM_DESK_DISABLE_EXIT, 0, 0);
}

void TabPageFlashUpdate::StartRestore() {
    const std::optional<std::int32_t> iAdapterIndex = desk::job_adapter_index(selection.device);
    if (!iAdapterIndex) return;
    ActivateMain();
    const std::wstring sPath = ChooseModally([](HWND hOwner) {
        const PathChooser& chooser = Chooser();
        return chooser.ChooseFile(chooser.context, hOwner);
    });
    if (!sPath.empty()) {
        restoreJob = {sPath, *iAdapterIndex};
        BeginOperation(kRestoreOperation);
        restoreProgress.start();
        bRestoreWorkerStarted = StartWorker(RunRestore, host.window, restoreJob);
        EnableFlashButtons(false, false, false);
        ShowBusyControls(false);
        SendMessageW(host.window, WM_DESK_DISABLE_EXIT, 0, 0);
    }
    ActivateMain();
}

// Disables the main window and starts the progress timer. The bar starts
// empty: a second operation must not begin with the last one's full bar.
void TabPageFlashUpdate::BeginOperation(const wchar_t* sName) {
    sOperation = sName;
    bar.set_range(0, desk::ProgressBarModel::kDefaultMax);
    bar.set_position(0);
    SendItemMessage(IDC_FLASH_PROGRESS, PBM_SETRANGE32, 0, desk::ProgressBarModel::kDefaultMax);
    SendItemMessage(IDC_FLASH_PROGRESS, PBM_SETPOS, 0, 0);
    updateProgress.start();
    bRunning = true;
    EnableWindow(host.window, FALSE);
    SetTimer(Hwnd(), kTimerId, kTimerMs, nullptr);
}

// ---- Timer and stage display ---------------------------------------------

bool TabPageFlashUpdate::OnTimer(UINT_PTR uTimerId) {
    if (uTimerId != kTimerId) return false;
    if (!bRunning) return true;  // a tick left over from an ended operation
    const bool bStarted = sOperation == kRestoreOperation ? bRestoreWorkerStarted : bUpdateWorkerStarted;
    if (!bStarted) {
        WorkerNotStarted();
        return true;
    }
    std::array<std::uint8_t, kProgressBuffer> caRecord{};
    const desk::ExportResult result = GuardedCall(host.window, [&](const desk::LibraryExports& exports) {
        return exports.GetFlashProgressInfo(exports.context, caRecord.data());
    });
    if (result != 0) return true;
    if (sOperation == kRestoreOperation) {
        ShowRestoreTick();
    } else {
        ShowUpdateStage(static_cast<std::int32_t>(desk::u32_field(caRecord, 0)));
    }
    return true;
}

void TabPageFlashUpdate::ShowUpdateStage(std::int32_t iStageField) {
    const int iStage = desk::displayed_update_stage(iStageField);
    updateProgress.on_stage(iStage, bar);
    ShowProgress(desk::update_stage_text(iStage));
}

void TabPageFlashUpdate::ShowRestoreTick() {
    restoreProgress.on_tick(bar);
    ShowItem(IDC_NEW_FW_LABEL, false);
    ShowItem(IDC_NEW_FIRMWARE_VERSION, false);
    ShowProgress(desk::kRestoreStageText);
}

void TabPageFlashUpdate::ShowProgress(const std::wstring& sStageText) {
    SendItemMessage(IDC_FLASH_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(bar.position()), 0);
    SetItemText(IDC_STAGE_TEXT, sStageText);
    ShowBusyControls(true);
}

void TabPageFlashUpdate::WorkerNotStarted() {
    KillTimer(Hwnd(), kTimerId);
    EnableFlashButtons(true, true, true);
    ShowItem(IDC_FLASH_PROGRESS, false);
    for (int iId : kWarnings) ShowItem(iId, false);
    ShowRestartPrompt(host.window);
}

// ---- End of an operation --------------------------------------------------

void TabPageFlashUpdate::OnFlashEnd() {
    KillTimer(Hwnd(), kTimerId);
    bRunning = false;
    EnableWindow(host.window, TRUE);
    EnableFlashButtons(true, false, true);
    ShowBusyControls(false);
    if (sOperation == kRestoreOperation) {
        ShowItem(IDC_NEW_FW_LABEL, true);
        ShowItem(IDC_NEW_FIRMWARE_VERSION, true);
    }
    ActivateMain();
}

// ---- Helpers --------------------------------------------------------------

void TabPageFlashUpdate::EnableFlashButtons(bool bBrowse, bool bUpdate, bool bRestore) {
    EnableItem(IDC_BROWSE, bBrowse);
    EnableItem(IDC_UPDATE_FIRMWARE, bUpdate);
    EnableItem(IDC_RESTORE_BACKUP, bRestore);
}

// The stage text, the progress bar and both warnings.
void TabPageFlashUpdate::ShowBusyControls(bool bVisible) {
    ShowItem(IDC_STAGE_TEXT, bVisible);
    ShowItem(IDC_FLASH_PROGRESS, bVisible);
    for (int iId : kWarnings) ShowItem(iId, bVisible);
}

void TabPageFlashUpdate::ActivateMain() { SendMessageW(host.window, WM_DESK_ACTIVATE, 0, 0); }

bool TabPageFlashUpdate::OnMessage(UINT uMessage, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& /*iResult*/) {
    if (uMessage == WM_SHOWWINDOW) ActivateMain();
    return false;
}
