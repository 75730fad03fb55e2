#include "digest_flow.h"

#include "adapter_selection.h"
#include "digest_table.h"
#include "flash_protection.h"

namespace cv::reliability {

std::int32_t run_digest_flow(int index) {
    if (bind_adapter(index) != 0) return -1;
    if (unprotect_flash() != 0) {
        // Protection back as far as it goes; the unprotect's failure is the result.
        static_cast<void>(reprotect_flash());
        return kDigestFlowUnprotectFailed;
    }
    const std::int32_t result = update_sector_digest(0);
    const std::int32_t reprotected = reprotect_flash();
    return result != 0 ? result : reprotected;
}

}  // namespace cv::reliability
