// The restart steps on Windows: the own process's token, the shutdown
// privilege and ExitWindowsEx.
#ifndef ADAPTERDESK_RESTART_WIN32_H
#define ADAPTERDESK_RESTART_WIN32_H

#include <windows.h>

#include "restart_request.h"

class Win32RestartSteps : public desk::RestartSteps {
public:
    bool OpenToken() override;
    bool EnableShutdownPrivilege() override;
    bool RestartSystem(uint32_t flags, uint32_t reason) override;
    void CloseToken() override;

private:
    HANDLE token_ = nullptr;
};

#endif
