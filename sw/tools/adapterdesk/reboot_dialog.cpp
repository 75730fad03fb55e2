#include "reboot_dialog.h"

#include <atomic>

#include "desk_messages.h"
#include "resource.h"
#include "restart_win32.h"

namespace {
std::atomic<desk::RestartSteps*> g_steps{nullptr};
}

void RebootDialog::SetRestartSteps(desk::RestartSteps* steps) { g_steps.store(steps); }

INT_PTR RebootDialog::Show(HWND owner) { return DoModal(IDD_REBOOT, owner); }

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
