// Simulated transport: one table for every rig; the context names the rig,
// or is null for the rig active in the process at the time of the call.
#include "transport_sim.h"

#include "rig.h"

namespace cv {
namespace {

cvsim::Rig& rig_of(void* context) {
    return context != nullptr ? *static_cast<cvsim::Rig*>(context) : cvsim::active_rig();
}

std::uint32_t sim_open(void* context, int device_number, DeviceHandle* handle) {
    const std::uint32_t code = rig_of(context).open_device(device_number);
    if (code == 0) *handle = DeviceHandle(device_number) + 1;
    return code;
}

std::uint32_t sim_send(void* context, DeviceHandle handle, const void* request, void* reply,
                       std::uint32_t length) {
    if (handle < 1 || handle > kDeviceCount) return kErrorInvalidHandle;
    return rig_of(context).transact(int(handle - 1), request, reply, length);
}

void sim_close(void*, DeviceHandle) {}

void sim_wait_ms(void* context, std::uint32_t ms) { rig_of(context).advance_ms(ms); }

constexpr TransportOps kSimTransport = {.name = "simulator", .open = sim_open, .send = sim_send,
                                       .close = sim_close, .wait_ms = sim_wait_ms, .last_error = nullptr};

}  // namespace

Transport rig_transport(cvsim::Rig& rig) { return {&kSimTransport, &rig}; }

Transport sim_transport() { return {&kSimTransport, nullptr}; }

}  // namespace cv
