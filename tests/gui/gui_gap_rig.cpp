// The rig of the gap program: 10G Fiber on device 0, 10G Cable on device 2,
// no device 1 (mkrig's "gap" layout). The Cable port fails two tests.
#include "gui_rig_fixture.h"

namespace rigs {

const RigLayout& RigUnderTest() {
    static const RigLayout layout{
        "gap_rig",
        {
            {11, "MX7A0001", 0, "fiber_romimage", {5, 1, 1}, {}},
            {15, "CK5A0023", 2, "cable_romimage", {5, 2, 2}, {11, 13}},
        }};
    return layout;
}

}  // namespace rigs
