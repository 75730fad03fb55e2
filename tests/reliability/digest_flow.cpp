#include "digest_flow.h"

#include "adapter_selection.h"
#include "digest_table.h"
#include "maintenance_bracket.h"
#include "session.h"

namespace cv::reliability {

std::int32_t run_digest_flow(int index) {
    if (bind_adapter(legacy_session(), index) != 0) return -1;
    // The bracket puts the protection back on the way out, also after a
    // failed unprotect.
    MaintenanceBracket bracket(legacy_session());
    if (bracket.unprotect() != 0) return kDigestFlowUnprotectFailed;
    return update_sector_digest(legacy_session(), 0);
}

}  // namespace cv::reliability
