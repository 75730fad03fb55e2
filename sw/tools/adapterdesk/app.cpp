#include "app.h"

#include <windows.h>
#include <commctrl.h>

#include "main_window.h"

namespace {
constexpr DWORD kAllControlClasses = 0xFF;
}

bool CCorvelDlgApplicationApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = kAllControlClasses;
    InitCommonControlsEx(&controls);
    // Nothing is stored in the registry, so the toolkit's settings key and
    // control hosting need no set-up of their own here.
    CCorvelDlgApplicationDlg dialog;
    dialog.Run();
    return false;
}
