// The rig of the device-3 program: one 10G Cable on device 3, devices 0-2
// absent (mkrig --board 15:CK5A0023:3). Its port fails two tests.
#include "gui_rig_fixture.h"

namespace rigs {

const RigLayout& RigUnderTest() {
    static const RigLayout layout{"device3_rig", {{15, "CK5A0023", 3, "cable_romimage", {5, 2, 2}, {11, 13}}}};
    return layout;
}

}  // namespace rigs
