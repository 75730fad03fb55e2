// Writing the three areas of sector 62 back into the sector just erased.
// Whatever could not be written goes to a recovery file
// (user_sector_recovery.h), so the board's own data is never lost.
#pragma once

#include <cstdint>

#include "user_sector_areas.h"

namespace cv {

struct Session;

enum class WriteBackForm {
    // One hold of the lock for all three areas, each written as far as it
    // goes, then the sector read back whole. 0, or 14 when the lock cannot
    // be had, a write fails or the sector does not read back as written.
    quiet,
    // Stage 8 ("User area") and stage 9 ("VPD area") of the area stage
    // table with their percent lines, the lock sought anew for each area;
    // the caller reads back what it changed. 0; 14 when the lock for the
    // user area cannot be had or a write fails; -1 when the lock for the
    // VPD or the reserved area cannot be had. A failed VPD or reserved-area
    // write is named on standard error.
    staged,
};

[[nodiscard]] std::int32_t write_back_user_sector(Session& session, const UserSectorBuffers& areas, WriteBackForm form);

}  // namespace cv
