// The restart request the restart prompt makes: the steps that take the
// shutdown privilege and ask the system to restart, run in order.
#pragma once

#include <cstdint>

namespace desk {

// ExitWindowsEx flags: reboot (2) + force (4).
constexpr std::uint32_t kRestartFlags = 0x2 | 0x4;
// Planned; major reason operating system; minor reason upgrade.
constexpr std::uint32_t kRestartReason = 0x80020003;
// Token rights: adjust privileges (0x20) and query (0x08).
constexpr std::uint32_t kRestartTokenAccess = 0x20 | 0x08;

// The steps of the restart request. The Win32 steps take the shutdown
// privilege and call ExitWindowsEx; tests record the calls instead (a real
// restart under Wine would end the whole Wine session). Every operation
// gets `context`.
struct RestartSteps {
    void* context;
    // Opens the own process's token with kRestartTokenAccess.
    bool (*open_token)(void* context);
    // Enables "SeShutdownPrivilege" in the token; false when the last-error
    // value is not 0 afterwards.
    bool (*enable_shutdown_privilege)(void* context);
    bool (*restart_system)(void* context, std::uint32_t flags, std::uint32_t reason);
    // Releases the token opened by open_token.
    void (*close_token)(void* context);
};

// Runs the steps in order and stops at the first that fails. Returns true
// when the restart request was accepted.
bool request_restart(const RestartSteps& steps);

}  // namespace desk
