#include "clone_rig.h"

#include <cstring>

#include "rig.h"

namespace cv {

struct CloneRig::Parts {
    cvsim::Rig rig;
};

namespace {

// The clone the transport table reaches; set while a CloneRig lives.
cvsim::Rig* g_clone = nullptr;

std::uint32_t clone_open(int device_number, DeviceHandle* handle) {
    if (g_clone == nullptr) return kErrorFileNotFound;
    const std::uint32_t code = g_clone->open_device(device_number);
    if (code == 0) *handle = DeviceHandle(device_number) + 1;
    return code;
}

std::uint32_t clone_send(DeviceHandle handle, const void* request, void* reply, std::uint32_t length) {
    if (g_clone == nullptr || handle < 1 || handle > kDeviceCount) return kErrorInvalidHandle;
    return g_clone->transact(int(handle - 1), request, reply, length);
}

void clone_close(DeviceHandle) {}

void clone_wait_ms(std::uint32_t ms) {
    if (g_clone != nullptr) g_clone->advance_ms(ms);
}

constexpr TransportOps kCloneTransport = {
    .name = "rehearsal clone",
    .open = clone_open,
    .send = clone_send,
    .close = clone_close,
    .wait_ms = clone_wait_ms,
    .last_error = nullptr,
};

cvsim::BoardConfig board_config(const CloneDescription& description) {
    cvsim::BoardConfig config;
    config.name = "clone";
    config.board_type = description.board_type;
    for (const ClonePort& port : description.ports) {
        cvsim::PortConfig p;
        p.device = port.device;
        p.port_number = std::uint8_t(port.port_number);
        std::memcpy(p.mac.bytes, port.mac.data(), port.mac.size());
        p.name = port.name;
        config.ports.push_back(p);
    }
    return config;
}

}  // namespace

CloneRig::CloneRig(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) { g_clone = &parts_->rig; }

CloneRig::~CloneRig() {
    if (g_clone == &parts_->rig) g_clone = nullptr;
}

std::unique_ptr<CloneRig> CloneRig::make(const CloneDescription& description, std::string* error) {
    auto parts = std::make_unique<Parts>();
    if (parts->rig.add_board(board_config(description), cvsim::FlashStorage::in_memory(description.flash), error) < 0)
        return nullptr;
    if (description.erase_fault) {
        cvsim::FaultPlan plan;
        plan.board_faults.sector_erase_hangs = cvsim::kForever;
        plan.board_faults.bulk_erase_hangs = cvsim::kForever;
        parts->rig.arm(plan);
    }
    return std::unique_ptr<CloneRig>(new CloneRig(std::move(parts)));
}

const TransportOps& CloneRig::transport() const { return kCloneTransport; }

const std::uint8_t* CloneRig::flash() const { return parts_->rig.board(0).flash_data(); }

}  // namespace cv
