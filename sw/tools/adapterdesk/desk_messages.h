// Window messages the pages and the restart prompt send to the main window.
#ifndef ADAPTERDESK_DESK_MESSAGES_H
#define ADAPTERDESK_DESK_MESSAGES_H

#include <windows.h>

// Disable the Exit button (a flash operation has started).
constexpr UINT WM_DESK_DISABLE_EXIT = WM_USER + 1;
// Make the main window the active window again.
constexpr UINT WM_DESK_ACTIVATE = WM_USER + 2;
// A flash operation has ended: the Flash Update page's end routine runs,
// then Exit is enabled again.
constexpr UINT WM_DESK_FLASH_END = WM_USER + 3;

#endif
