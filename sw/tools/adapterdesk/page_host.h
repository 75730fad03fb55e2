// What the pages and the restart prompt need of the main window: its
// handle, the library it loaded with its exports, the start-up scan's
// tables, and the window messages they send it.
#pragma once

#include <windows.h>

#include "adapter_scan.h"
#include "library_calls.h"

// The window messages the pages and the restart prompt send to the main window.
// Disable the Exit button (a flash operation has started).
constexpr UINT WM_DESK_DISABLE_EXIT = WM_USER + 1;
// Make the main window the active window again.
constexpr UINT WM_DESK_ACTIVATE = WM_USER + 2;
// A flash operation has ended: the Flash Update page's end routine runs,
// then Exit is enabled again.
constexpr UINT WM_DESK_FLASH_END = WM_USER + 3;

// What the pages read of the main window, handed to each page when the main
// window creates it. The pages call nothing of the main window: they read
// these and send it the messages above.
struct PageHost {
    HWND window = nullptr;                          // owner of the pages' message boxes
    const HMODULE* library = nullptr;               // the library loaded at start-up, or null
    const desk::LibraryExports* exports = nullptr;  // through that library handle
    const desk::ScanResult* scan = nullptr;         // the start-up scan's tables

    bool HasLibrary() const { return *library != nullptr; }
};
