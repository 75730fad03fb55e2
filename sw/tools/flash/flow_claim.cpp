#include "flow_claim.h"

#include "flash_lock.h"
#include "session.h"

namespace cv {

// Only a claim that took the board clears: inside a flow this thread may
// hold the flash lock itself.
FlowClaim::FlowClaim(Session& session, ClaimNotice notice) : claim_(session, notice) {
    if (claim_.outermost()) clear_leftover_flash_lock(session);
}

}  // namespace cv
