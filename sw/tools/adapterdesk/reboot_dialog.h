// RebootDialog: the restart prompt (template 140) that ends every firmware
// update and successful restore. "Reboot Now" restarts the machine through
// the restart steps; "Cancel" (also Enter, Escape and the close box) hands
// control back to the main window with WM_USER + 3 and closes the prompt.
// The prompt is owned by the main window and appears centred over it.
#ifndef ADAPTERDESK_REBOOT_DIALOG_H
#define ADAPTERDESK_REBOOT_DIALOG_H

#include "dialog.h"
#include "restart_request.h"

class RebootDialog : public Dialog {
public:
    explicit RebootDialog(HWND mainWindow) : mainWindow_(mainWindow) {}
    // Shows the prompt modally on the calling thread, owned by the main
    // window (which may belong to another thread).
    INT_PTR Show();

    // The steps "Reboot Now" runs; nullptr restores the Win32 steps. Tests
    // install a recorder: a real restart would end the whole session.
    static void SetRestartSteps(desk::RestartSteps* steps);

protected:
    BOOL OnInit() override;
    bool OnCommand(int id, int notifyCode) override;

private:
    void CentreOverMainWindow();
    void RebootNow();
    void Cancel();

    HWND mainWindow_;
};

#endif
