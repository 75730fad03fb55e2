// Simulated transport. A handle is the device number plus one, so that no
// open device has the handle kNoHandle.
#include "transport_sim.h"

#include "rig.h"

namespace cv {
namespace {

std::uint32_t sim_open(int device_number, DeviceHandle* handle) {
    const std::uint32_t code = cvsim::active_rig().open_device(device_number);
    if (code == 0) *handle = DeviceHandle(device_number) + 1;
    return code;
}

std::uint32_t sim_send(DeviceHandle handle, const void* request, void* reply, std::uint32_t length) {
    if (handle < 1 || handle > kDeviceCount) return kErrorInvalidHandle;
    return cvsim::active_rig().transact(int(handle - 1), request, reply, length);
}

void sim_close(DeviceHandle) {}

void sim_wait_ms(std::uint32_t ms) { cvsim::active_rig().advance_ms(ms); }

constexpr TransportOps kSimTransport = {
    .name = "simulator",
    .open = sim_open,
    .send = sim_send,
    .close = sim_close,
    .wait_ms = sim_wait_ms,
    .last_error = nullptr,
};

}  // namespace

const TransportOps& sim_transport() { return kSimTransport; }

}  // namespace cv
