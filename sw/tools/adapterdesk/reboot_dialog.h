// RebootDialog: the restart prompt (template 140) that ends every firmware
// update and successful restore. "Reboot Now" restarts the machine through
// the restart steps; "Cancel" (also Enter, Escape and the close box) hands
// control back to the main window with WM_USER + 3 and closes the prompt.
// The prompt is owned by the main window and appears centred over it.
#pragma once

#include "dialog.h"
#include "restart_request.h"

class RebootDialog : public Dialog {
public:
    explicit RebootDialog(HWND hMainWindow) : hMainWindow(hMainWindow) {}
    // Shows the prompt modally on the calling thread, owned by the main
    // window (which may belong to another thread).
    INT_PTR Show();

    // The steps "Reboot Now" runs; nullptr restores the Win32 steps (the own
    // process's token, the shutdown privilege and ExitWindowsEx). Tests
    // install a recorder: a real restart would end the whole session.
    static void SetRestartSteps(const desk::RestartSteps* pSteps);

protected:
    BOOL OnInit() override;
    bool OnCommand(int iId, int iNotifyCode) override;

private:
    void CentreOverMainWindow();
    void RebootNow();
    void Cancel();

    HWND hMainWindow;
};
