/*
 * Runs the Flash Update page's update and restore on detached threads. Each worker converts its
 * path to the system code page and makes its one library call through GuardedCall. A failed
 * conversion skips the call and counts as a failure with nothing run. The worker then shows its
 * message without an owner window, since it runs off the UI thread. Afterwards it either shows the
 * restart prompt or sends WM_DESK_FLASH_END to the main window. The FlashJob is copied into the
 * thread, so the caller's job may go away once the worker has started.
 */
#include "flash_workers.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "desk_messages.h"
#include "flash_page_logic.h"
#include "message_box.h"
#include "page_exports_win32.h"
#include "reboot_dialog.h"
#include "text_convert.h"

namespace {

// The byte limit for a converted path; a longer one is refused rather than cut short.
constexpr int kCodePageLimit = 1023;

// SendMessageW blocks the worker until the main window has handled the end of the operation.
void EndOperation(HWND mainWindow) { SendMessageW(mainWindow, WM_DESK_FLASH_END, 0, 0); }

void RunUpdate(HWND mainWindow, const FlashJob& job) {
    // A path that does not convert, or is longer than the limit, gives no result, and
    // UpdateEndingFor then treats it as failed untouched.
    const auto directory = ToCodePage(job.path);
    const desk::ExportResult result =
        directory ? GuardedCall(nullptr, [&] {
            return LibraryPageExports().UpdateFlash(job.adapterIndex, directory->c_str());
        })
                  : std::nullopt;
    switch (desk::UpdateEndingFor(result)) {
        case desk::UpdateEnding::kCompleted:
            ShowMessage(nullptr, desk::kUpdateCompletedText);
            ShowRestartPrompt(mainWindow);
            break;
        case desk::UpdateEnding::kFailedFlashTouched:
            ShowMessage(nullptr, desk::UpdateFailedText(result));
            ShowRestartPrompt(mainWindow);
            break;
        case desk::UpdateEnding::kFailedUntouched:
            ShowMessage(nullptr, desk::UpdateFailedText(result));
            EndOperation(mainWindow);
            break;
    }
}

void RunRestore(HWND mainWindow, const FlashJob& job) {
    const auto path = ToCodePage(job.path);
    const desk::ExportResult result =
        path ? GuardedCall(nullptr, [&] {
            return LibraryPageExports().RestoreBackupFlash(job.adapterIndex, path->c_str());
        })
             : std::nullopt;
    // An empty result compares unequal to 0, so a path that could not be converted also ends as a
    // failure.
    if (result == 0) {
        ShowMessage(nullptr, desk::kRestoreCompletedText);
        ShowRestartPrompt(mainWindow);
        return;
    }
    ShowMessage(nullptr, desk::kRestoreFailedText);
    EndOperation(mainWindow);
}

bool StartWorker(void (*run)(HWND, const FlashJob&), HWND mainWindow, const FlashJob& job) {
    try {
        // std::thread copies `job` and `mainWindow`. Throwing std::system_error when the thread
        // cannot be created turns into false here.
        std::thread(run, mainWindow, job).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

bool StartUpdateWorker(HWND mainWindow, const FlashJob& job) { return StartWorker(RunUpdate, mainWindow, job); }

bool StartRestoreWorker(HWND mainWindow, const FlashJob& job) { return StartWorker(RunRestore, mainWindow, job); }

void ShowRestartPrompt(HWND mainWindow) { RebootDialog(mainWindow).Show(); }

std::optional<std::string> ToCodePage(const std::wstring& text) {
    // An empty text returns an empty string and not nullopt, because the size query below would
    // report 0 bytes for it.
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    // The first call only measures; 0 bytes means the conversion failed.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0 || bytes > kCodePageLimit) return std::nullopt;
    std::vector<char> buffer(static_cast<std::size_t>(bytes));
    // The second call fills the buffer. With an explicit length, no terminating null is written or
    // kept.
    WideCharToMultiByte(CP_ACP, 0, text.data(), length, buffer.data(), bytes, nullptr, nullptr);
    return std::string(buffer.begin(), buffer.end());
}

desk::ExportResult GuardedCall(HWND owner, const std::function<desk::ExportResult()>& call) {
    try {
        return call();
    } catch (const std::exception& failure) {
        ShowMessage(owner, WidenBytes(failure.what()));
        return -1;
    }
}
