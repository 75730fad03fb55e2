#include "restart_request.h"

namespace desk {

bool RequestRestart(const RestartSteps& steps) {
    if (!steps.OpenToken(steps.context)) return false;
    bool accepted = false;
    if (steps.EnableShutdownPrivilege(steps.context)) {
        accepted = steps.RestartSystem(steps.context, kRestartFlags, kRestartReason);
    }
    steps.CloseToken(steps.context);
    return accepted;
}

}  // namespace desk
