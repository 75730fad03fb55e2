// The faults the campaign injects, each armed on the rig at a chosen
// request of a flow and left in place until the flow ends.
#pragma once

#include <array>
#include <cstdint>

#include "sim_faults.h"

namespace cv::reliability {

enum class FaultKind {
    transport,           // the request fails in the transport
    driver_status,       // the request is answered with a non-zero driver status
    lock_never_granted,  // another agent keeps the flash lock from then on
    lock_held_a_while,   // another agent holds the flash lock for a few acquires
    erase_timeout,       // the next sector or bulk erase never completes
    stuck_busy,          // the flash status reads busy from then on
    word_write,          // the next flash word write fails
    word_read,           // the next flash word read fails
};

inline constexpr std::array kAllFaults = {
    FaultKind::transport,     FaultKind::driver_status, FaultKind::lock_never_granted, FaultKind::lock_held_a_while,
    FaultKind::erase_timeout, FaultKind::stuck_busy,    FaultKind::word_write,         FaultKind::word_read,
};

const char* fault_name(FaultKind kind);

// True for faults that stay until the rig is disarmed: the flow cannot
// be expected to leave the flash protected while they last.
bool fault_persists(FaultKind kind);

// The plan that injects `kind` from the moment it is armed.
cvsim::FaultPlan plan_for(FaultKind kind);

}  // namespace cv::reliability
