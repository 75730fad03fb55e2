// CCorvelDlgApplicationApp: the application object. It shows the main
// window modally; when that window ends, the program ends.
#ifndef ADAPTERDESK_APP_H
#define ADAPTERDESK_APP_H

class CCorvelDlgApplicationApp {
public:
    // Runs the program; returns false: no message loop is to follow.
    bool InitInstance();
};

#endif
