// The restart request of the restart prompt as a sequence of steps behind
// a small interface: the Win32 steps take the shutdown privilege and call
// ExitWindowsEx; tests record the calls instead (a real restart under Wine
// would end the whole Wine session). Window-free.
#ifndef ADAPTERDESK_RESTART_REQUEST_H
#define ADAPTERDESK_RESTART_REQUEST_H

#include <cstdint>

namespace desk {

// ExitWindowsEx flags: reboot (2) + force (4).
constexpr uint32_t kRestartFlags = 0x2 | 0x4;
// Planned; major reason operating system; minor reason upgrade.
constexpr uint32_t kRestartReason = 0x80020003;
// Token rights: adjust privileges (0x20) and query (0x08).
constexpr uint32_t kRestartTokenAccess = 0x20 | 0x08;

class RestartSteps {
public:
    virtual ~RestartSteps() = default;
    // Opens the own process's token with kRestartTokenAccess.
    virtual bool OpenToken() = 0;
    // Enables "SeShutdownPrivilege" in the token; false when the last-error
    // value is not 0 afterwards.
    virtual bool EnableShutdownPrivilege() = 0;
    virtual bool RestartSystem(uint32_t flags, uint32_t reason) = 0;
    // Releases the token opened by OpenToken.
    virtual void CloseToken() = 0;
};

// Runs the steps in order and stops at the first that fails. Returns true
// when the restart request was accepted.
bool RequestRestart(RestartSteps& steps);

}  // namespace desk

#endif
