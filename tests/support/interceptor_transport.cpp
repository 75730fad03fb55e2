#include "interceptor_transport.h"

#include <cstring>
#include <utility>

#include "request_block.h"
#include "transport_sim.h"

namespace cv::testsupport {
namespace {

Interceptor g_interceptor;
TransportCounts g_counts;

std::uint32_t intercepting_open(void*, int device_number, DeviceHandle* handle) {
    ++g_counts.opens;
    const Transport sim = sim_transport();
    return sim.ops->open(sim.context, device_number, handle);
}

// The reply of a request answered in the simulator's place: the header as
// sent (the block itself for write-type requests), status 0, the value.
void answer(const std::uint8_t* request, void* reply, std::uint32_t value) {
    auto* out = static_cast<std::uint8_t*>(reply);
    if (out != request) std::memcpy(out, request, kHeaderSize);
    put_u32(out, kOffStatus, 0);
    put_u32(out, kOffValue, value);
}

std::uint32_t intercepting_send(void*, DeviceHandle handle, const void* request, void* reply, std::uint32_t length) {
    ++g_counts.sends;
    if (g_interceptor) {
        const auto* block = static_cast<const std::uint8_t*>(request);
        InterceptedRequest seen{block, get_u32(block, kOffCommand), get_address(block), get_u32(block, kOffValue)};
        g_interceptor(seen);
        if (seen.transport_error != 0) return seen.transport_error;
        if (seen.answered) {
            answer(block, reply, seen.reply_value);
            return 0;
        }
    }
    const Transport sim = sim_transport();
    return sim.ops->send(sim.context, handle, request, reply, length);
}

// The simulator's table with opens and sends intercepted; the context is
// the simulator's (the process's active rig).
TransportOps make_interceptor_ops() {
    TransportOps ops = *sim_transport().ops;
    ops.name = "intercepted simulator";
    ops.open = intercepting_open;
    ops.send = intercepting_send;
    return ops;
}

}  // namespace

Transport interceptor_transport() {
    static const TransportOps ops = make_interceptor_ops();
    return {&ops, sim_transport().context};
}

void set_interceptor(Interceptor interceptor) { g_interceptor = std::move(interceptor); }

TransportCounts transport_counts() { return g_counts; }

void reset_transport_counts() { g_counts = {}; }

void reset_interceptor() {
    g_interceptor = nullptr;
    reset_transport_counts();
}

}  // namespace cv::testsupport
