#include "digest_flow.h"

#include "adapter_selection.h"
#include "digest_rewrite.h"
#include "digest_table.h"
#include "maintenance_bracket.h"

namespace cv::reliability {

std::int32_t run_digest_flow(Session& session, int index) {
    if (bind_adapter(session, index) != 0) return -1;
    // The bracket puts the protection back on the way out, also after a
    // failed unprotect.
    MaintenanceBracket bracket(session);
    if (bracket.unprotect() != 0) return kDigestFlowUnprotectFailed;
    return update_sector_digest(session, 0);
}

}  // namespace cv::reliability
