// The simulated transport: the driver's calls answered by a simulated rig.
// A handle is the device number plus one, so that no open device has the
// handle kNoHandle.
#pragma once

#include "transport_ops.h"

namespace cvsim {
class Rig;
}

namespace cv {

// The transport that reaches `rig`, which must outlive its use.
Transport rig_transport(cvsim::Rig& rig);

// The transport of the process's active rig (cvsim::active_rig()): each
// call reaches the rig active at that moment, so a test that replaces the
// rig keeps the same transport.
Transport sim_transport();

}  // namespace cv
