// The claim a flow holds on its board from its first request to its last:
// the board claim (board_claim.h) and, when it takes the board, a flash
// lock left by a program that died holding it cleared (flash_lock.h), so
// that every flow gets past such a lock without a power cycle.
#pragma once

#include <cstdint>
#include <string>

#include "board_claim.h"

namespace cv {

class FlowClaim {
public:
    // Claims the board of the current device.
    explicit FlowClaim(Session& session, ClaimNotice notice = ClaimNotice::print);
    FlowClaim(const FlowClaim&) = delete;
    FlowClaim& operator=(const FlowClaim&) = delete;

    bool held() const { return claim_.held(); }
    std::int32_t result() const { return claim_.result(); }
    const std::string& refusal() const { return claim_.refusal(); }

private:
    BoardClaim claim_;
};

}  // namespace cv
