// The simulated transport: the driver's three calls answered by the rig of
// this process (cvsim::active_rig()).
#pragma once

#include "transport.h"

namespace cv {

const TransportOps& sim_transport();

}  // namespace cv
