#include "restart_request.h"

namespace desk {

bool RequestRestart(RestartSteps& steps) {
    if (!steps.OpenToken()) return false;
    bool accepted = false;
    if (steps.EnableShutdownPrivilege()) accepted = steps.RestartSystem(kRestartFlags, kRestartReason);
    steps.CloseToken();
    return accepted;
}

}  // namespace desk
