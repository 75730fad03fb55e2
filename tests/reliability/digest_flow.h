// The digest refresh as the flows that rewrite sector 62 call it, inside a
// maintenance bracket: write protection off, update_sector_digest,
// protection back. On a protected
// chip the erase and the writes of sector 62 would be ignored and the
// refresh would rewrite nothing.
#pragma once

#include <cstdint>

#include "session.h"

namespace cv::reliability {

inline constexpr std::int32_t kDigestFlowUnprotectFailed = 8;

// update_sector_digest's result for sector 0's digest on adapter `index`
// of `session`
// (the protection comes back as after the flows, whatever its result); -1
// when the adapter cannot be bound, 8 when the protection cannot be removed.
std::int32_t run_digest_flow(Session& session, int index);

}  // namespace cv::reliability
