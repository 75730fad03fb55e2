// The choice of transport from the environment, made by the owners at the
// edges (the programs' main(), the library's exports, the test programs):
// on Windows the driver unless CV_NIC_SIM names a rig directory; elsewhere
// always the simulator. A service engineer on Windows sees a simulated
// adapter only when asking for one.
#pragma once

#include "transport.h"

namespace cv {

// The transport for a given value of CV_NIC_SIM (nullptr when unset).
Transport transport_for_environment(const char* sim_rig_directory);

// Installs the transport CV_NIC_SIM asks for as this process's transport.
void install_transport_from_environment();

}  // namespace cv
