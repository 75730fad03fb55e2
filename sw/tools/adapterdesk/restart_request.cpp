/*
 * Runs the restart steps in order and closes the token whenever it opened, even when enabling the
 * privilege or restarting fails.
 */
#include "restart_request.h"

namespace desk {

bool request_restart(const RestartSteps& steps) {
    if (!steps.open_token(steps.context)) return false;
    bool accepted = false;
    if (steps.enable_shutdown_privilege(steps.context)) {
        accepted = steps.restart_system(steps.context, kRestartFlags, kRestartReason);
    }
    steps.close_token(steps.context);
    return accepted;
}

}  // namespace desk
