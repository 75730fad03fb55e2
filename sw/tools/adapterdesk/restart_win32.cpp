/*
 * Win32 versions of the restart steps, sharing one process token handle that OpenToken fills and
 * CloseToken releases.
 */
#include "restart_win32.h"

bool Win32RestartSteps::OpenToken() {
    return ::OpenProcessToken(GetCurrentProcess(), desk::kRestartTokenAccess, &token_) != FALSE;
}

bool Win32RestartSteps::EnableShutdownPrivilege() {
    TOKEN_PRIVILEGES privileges{};
    // The privilege's local identifier is looked up first; without it nothing is adjusted.
    if (!LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid)) return false;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token_, FALSE, &privileges, 0, nullptr, nullptr);
    // AdjustTokenPrivileges succeeds even when the privilege is not held;
    // only the last-error value tells.
    return GetLastError() == ERROR_SUCCESS;
}

bool Win32RestartSteps::RestartSystem(uint32_t flags, uint32_t reason) { return ExitWindowsEx(flags, reason) != FALSE; }

void Win32RestartSteps::CloseToken() {
    // Clearing the handle makes a second close do nothing.
    if (token_ != nullptr) CloseHandle(token_);
    token_ = nullptr;
}
