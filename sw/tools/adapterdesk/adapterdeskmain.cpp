// adapterdesk: the desktop tool's entry point.
#include <windows.h>

#include "app.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CCorvelDlgApplicationApp app;
    app.InitInstance();
    return 0;
}
