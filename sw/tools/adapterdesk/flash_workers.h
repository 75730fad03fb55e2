// The worker threads of the Flash Update page: each makes its one long
// library call, then shows its message and the restart prompt, or hands
// control back to the main window with WM_USER + 3. They share nothing with
// the page but the job they were started with.
#ifndef ADAPTERDESK_FLASH_WORKERS_H
#define ADAPTERDESK_FLASH_WORKERS_H

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "page_exports.h"

struct FlashJob {
    std::wstring path;  // image directory (update) or backup file (restore)
    std::int32_t adapterIndex = 0;
};

// Starts the worker on a thread of its own; false when it could not start.
bool StartUpdateWorker(HWND mainWindow, const FlashJob& job);
bool StartRestoreWorker(HWND mainWindow, const FlashJob& job);

// Shows the restart prompt modally on the calling thread, owned by and
// centred over the main window.
void ShowRestartPrompt(HWND mainWindow);

// The text in the system's code page, at most 1023 bytes; nullopt when it
// does not convert or is longer.
std::optional<std::string> ToCodePage(const std::wstring& text);

// Runs `call`; a failure raised during it is shown in a message box with
// its own description and counts as -1.
desk::ExportResult GuardedCall(HWND owner, const std::function<desk::ExportResult()>& call);

#endif
