// adapterdesk: the desktop tool's entry point and its application object,
// which shows the main window modally; when that window ends, the program
// ends.
#include <windows.h>
#include <commctrl.h>

#include "main_window.h"

namespace {
constexpr DWORD kAllControlClasses = 0xFF;
}

class CCorvelDlgApplicationApp {
public:
    // Runs the program; returns false: no message loop is to follow.
    bool InitInstance() {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof(controls);
        controls.dwICC = kAllControlClasses;
        InitCommonControlsEx(&controls);
        // Nothing is stored in the registry, so the toolkit's settings key and
        // control hosting need no set-up of their own here.
        CCorvelDlgApplicationDlg mainWindow;
        mainWindow.Run();
        return false;
    }
};

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CCorvelDlgApplicationApp app;
    app.InitInstance();
    return 0;
}
