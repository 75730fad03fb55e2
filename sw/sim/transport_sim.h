// The simulated transport: the driver's three calls answered by the rig of
// this process (cvsim::active_rig()). The shared code reaches it through
// the same declaration in transport_ops.h.
#pragma once

#include "transport_ops.h"
