#include "reboot_dialog.h"

#include <atomic>

#include "centred_placement.h"
#include "page_host.h"
#include "resource.h"

namespace {

std::atomic<const desk::RestartSteps*> g_pSteps{nullptr};

// ---- The restart steps on Windows ---------------------------------------------------
// Their context is the token handle that open_token fills in.

HANDLE& TokenOf(void* context) { return *static_cast<HANDLE*>(context); }

bool OpenOwnToken(void* context) {
    return OpenProcessToken(GetCurrentProcess(), desk::kRestartTokenAccess, &TokenOf(context)) != FALSE;
}

bool EnableShutdownPrivilege(void* context) {
    TOKEN_PRIVILEGES privileges{};
    if (!LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid)) return false;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(TokenOf(context), FALSE, &privileges, 0, nullptr, nullptr);
    // AdjustTokenPrivileges succeeds even when the privilege is not held;
    // only the last-error value tells.
    return GetLastError() == ERROR_SUCCESS;
}

bool RestartSystem(void* /*context*/, std::uint32_t uFlags, std::uint32_t uReason) {
    return ExitWindowsEx(uFlags, uReason) != FALSE;
}

void CloseOwnToken(void* context) {
    if (TokenOf(context) != nullptr) CloseHandle(TokenOf(context));
    TokenOf(context) = nullptr;
}

}  // namespace

void RebootDialog::SetRestartSteps(const desk::RestartSteps* pSteps) { g_pSteps.store(pSteps); }

INT_PTR RebootDialog::Show() { return DoModal(IDD_REBOOT, hMainWindow); }

BOOL RebootDialog::OnInit() {
    CentreOverMainWindow();
    return TRUE;
}

// Over the main window, on the part of the screen that its monitor offers.
void RebootDialog::CentreOverMainWindow() {
    RECT owner{};
    RECT own{};
    if (hMainWindow == nullptr || !GetWindowRect(hMainWindow, &owner) || !GetWindowRect(Hwnd(), &own)) return;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(hMainWindow, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& work = monitor.rcWork;
    const desk::ScreenPoint at =
        desk::centred_over({owner.left, owner.top, owner.right, owner.bottom}, own.right - own.left,
                           own.bottom - own.top, {work.left, work.top, work.right, work.bottom});
    SetWindowPos(Hwnd(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool RebootDialog::OnCommand(int iId, int /*iNotifyCode*/) {
    switch (iId) {
        case IDC_REBOOT_NOW:
            RebootNow();
            return true;
        case IDC_REBOOT_CANCEL:
        case IDOK:
        case IDCANCEL:
            Cancel();
            return true;
        default:
            return false;
    }
}

// Stays open whatever happens: the restart ends the program, and when a
// step fails the user can still cancel.
void RebootDialog::RebootNow() {
    SendMessageW(hMainWindow, WM_DESK_ACTIVATE, 0, 0);
    if (const desk::RestartSteps* pSteps = g_pSteps.load()) {
        desk::request_restart(*pSteps);
        return;
    }
    HANDLE hToken = nullptr;
    desk::request_restart({.context = &hToken,
                           .open_token = OpenOwnToken,
                           .enable_shutdown_privilege = EnableShutdownPrivilege,
                           .restart_system = RestartSystem,
                           .close_token = CloseOwnToken});
}

void RebootDialog::Cancel() {
    SendMessageW(hMainWindow, WM_DESK_FLASH_END, 0, 0);
    EndDialog(IDCANCEL);
}
