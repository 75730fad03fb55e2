/*
 * Keeps the one ProcessState of the process, handed out by reference, and for tests resets each
 * part to its start value, along with the channel's last system error.
 */
#include "process_state.h"

namespace cv {
namespace {

ProcessState g_state;

}  // namespace

ProcessState& process_state() { return g_state; }

void reset_process_state_for_tests() {
    g_state.devices = DeviceTable{};
    g_state.progress.published.store({0, 0});
    g_state.progress.last_shown = 0;
    g_state.progress.listener = nullptr;
    g_state.progress.last_heard = -1;
    g_state.user_sector_flow = UserSectorFlowRecord{};
    g_state.temperature_monitor = 0;
    set_last_system_error(0);
}

}  // namespace cv
