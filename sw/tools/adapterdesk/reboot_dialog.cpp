#include "reboot_dialog.h"

#include <atomic>

#include "centred_placement.h"
#include "desk_messages.h"
#include "resource.h"
#include "restart_win32.h"

namespace {
std::atomic<desk::RestartSteps*> g_steps{nullptr};
}

void RebootDialog::SetRestartSteps(desk::RestartSteps* steps) { g_steps.store(steps); }

INT_PTR RebootDialog::Show() { return DoModal(IDD_REBOOT, mainWindow_); }

BOOL RebootDialog::OnInit() {
    CentreOverMainWindow();
    return TRUE;
}

// Over the main window, on the part of the screen that its monitor offers.
void RebootDialog::CentreOverMainWindow() {
    RECT owner{};
    RECT own{};
    if (mainWindow_ == nullptr || !GetWindowRect(mainWindow_, &owner) || !GetWindowRect(Hwnd(), &own)) return;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(mainWindow_, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& work = monitor.rcWork;
    const desk::ScreenPoint at =
        desk::CentredOver({owner.left, owner.top, owner.right, owner.bottom}, own.right - own.left,
                          own.bottom - own.top, {work.left, work.top, work.right, work.bottom});
    SetWindowPos(Hwnd(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool RebootDialog::OnCommand(int id, int /*notifyCode*/) {
    switch (id) {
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
    SendMessageW(mainWindow_, WM_DESK_ACTIVATE, 0, 0);
    if (desk::RestartSteps* steps = g_steps.load()) {
        desk::RequestRestart(*steps);
        return;
    }
    Win32RestartSteps win32;
    desk::RequestRestart(win32);
}

void RebootDialog::Cancel() {
    SendMessageW(mainWindow_, WM_DESK_FLASH_END, 0, 0);
    EndDialog(IDCANCEL);
}
