/*
 * Copies the simulator's operation table and swaps in open and send wrappers that bump a file-wide
 * counter before forwarding to the simulator; all other operations stay the simulator's own, and
 * counts build up until a reset.
 */
#include "counting_transport.h"

#include "transport_sim.h"

namespace cv::testsupport {
namespace {

TransportCounts g_counts;

std::uint32_t counting_open(int device_number, DeviceHandle* handle) {
    ++g_counts.opens;
    return sim_transport().open(device_number, handle);
}

std::uint32_t counting_send(DeviceHandle handle, const void* request, void* reply, std::uint32_t length) {
    ++g_counts.sends;
    return sim_transport().send(handle, request, reply, length);
}

TransportOps make_counting_transport() {
    TransportOps ops = sim_transport();
    ops.name = "counting simulator";
    ops.open = counting_open;
    ops.send = counting_send;
    return ops;
}

}  // namespace

const TransportOps& counting_transport() {
    // Built once on the first call, so every caller gets the same table.
    static const TransportOps ops = make_counting_transport();
    return ops;
}

// Returns a snapshot by value.
TransportCounts transport_counts() { return g_counts; }

void reset_transport_counts() { g_counts = {}; }

}  // namespace cv::testsupport
