/*
 * Builds a one-board simulated rig from a CloneDescription and hands out its transport and its
 * flash as it is now. The simulator rig sits inside Parts behind a unique_ptr, so the header names
 * no simulator types. make() turns each ClonePort into a PortConfig, adds the board with the
 * description's flash, and, when erase_fault is set, arms a plan under which every sector and bulk
 * erase hangs forever.
 */
#include "clone_rig.h"

#include <cstring>

#include "rig.h"
#include "transport_sim.h"

namespace cv {

struct CloneRig::Parts {
    cvsim::Rig rig;
};

namespace {

cvsim::BoardConfig board_config(const CloneDescription& description) {
    cvsim::BoardConfig config;
    config.name = "clone";
    config.board_type = description.board_type;
    for (const ClonePort& port : description.ports) {
        cvsim::PortConfig p;
        p.device = port.device;
        // Narrowed to one byte; the 0xFF that real_port stores for an unreadable port number fits
        // unchanged.
        p.port_number = std::uint8_t(port.port_number);
        std::memcpy(p.mac.bytes, port.mac.data(), port.mac.size());
        p.name = port.name;
        config.ports.push_back(p);
    }
    return config;
}

}  // namespace

CloneRig::CloneRig(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

CloneRig::~CloneRig() = default;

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

Transport CloneRig::transport() const { return rig_transport(parts_->rig); }

// make() adds exactly one board, so board 0 is the clone.
const std::uint8_t* CloneRig::flash() const { return parts_->rig.board(0).flash_data(); }

}  // namespace cv
