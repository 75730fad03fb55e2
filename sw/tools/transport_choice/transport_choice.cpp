/*
 * Picks the process's transport from CV_NIC_SIM: on Windows the driver when the variable is unset
 * or empty, otherwise (and on every other platform) the simulator.
 */
#include "transport_choice.h"

#include <cstdlib>

#include "transport_sim.h"
#ifdef _WIN32
#include "transport_win32.h"
#endif

namespace cv {

Transport transport_for_environment(const char* sim_rig_directory) {
#ifdef _WIN32
    if (sim_rig_directory == nullptr || sim_rig_directory[0] == '\0') return win32_transport();
#else
    (void)sim_rig_directory;
#endif
    return sim_transport();
}

void install_transport_from_environment() { install_transport(transport_for_environment(std::getenv("CV_NIC_SIM"))); }

}  // namespace cv
