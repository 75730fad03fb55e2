// Chooses the transport of this process once and keeps the last system
// error code of the channel.
#include "transport.h"

#include <cstdlib>

#ifdef _WIN32
#include "transport_win32.h"
#endif

namespace cv {
namespace {

const TransportOps* g_chosen = nullptr;
const TransportOps* g_override = nullptr;
std::uint32_t g_last_error = 0;

}  // namespace

// A service engineer on Windows sees a simulated adapter only when asking
// for one through CV_NIC_SIM; elsewhere the simulator is all there is.
const TransportOps& transport_for_environment(const char* sim_rig_directory) {
#ifdef _WIN32
    if (sim_rig_directory == nullptr || sim_rig_directory[0] == '\0') return win32_transport();
#else
    (void)sim_rig_directory;
#endif
    return sim_transport();
}

const TransportOps& active_transport() {
    if (g_override != nullptr) return *g_override;
    if (g_chosen == nullptr) g_chosen = &transport_for_environment(std::getenv("CV_NIC_SIM"));
    return *g_chosen;
}

void use_transport(const TransportOps* ops) { g_override = ops; }

void set_transport_for_tests(const TransportOps* ops) { use_transport(ops); }

std::uint32_t last_system_error() {
    const TransportOps& ops = active_transport();
    return ops.last_error != nullptr ? ops.last_error() : g_last_error;
}

void set_last_system_error(std::uint32_t code) { g_last_error = code; }

}  // namespace cv
