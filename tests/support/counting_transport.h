// The simulated transport with a count of the device opens and request
// blocks that reach it, for tests that check that a refused call never
// reached the adapter.
#pragma once

#include "transport.h"

namespace cv::testsupport {

struct TransportCounts {
    long opens = 0;
    long sends = 0;
};

// The counting transport (install it with set_transport_for_tests).
const TransportOps& counting_transport();

// Opens and sends since the last reset.
TransportCounts transport_counts();
void reset_transport_counts();

}  // namespace cv::testsupport
