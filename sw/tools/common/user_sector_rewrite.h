// Erasing and rewriting flash sector 62 with the three areas held in
// memory, guarded by the on-disk journal: the journal is written before the
// erase and removed only once every word is back.
#pragma once

#include <cstdint>
#include <string>

#include "user_sector_areas.h"

namespace cv {

inline constexpr std::int32_t kRewriteEraseFailed = 7;
inline constexpr std::int32_t kRewriteWriteFailed = 14;

// Journal, erase, the lock sought patiently, the user area, VPD and
// reserved area each written as far as it goes, release, read-back. 0; 14
// when the journal cannot be written (nothing erased), the lock cannot be
// had after the erase, a word write fails or the sector does not read back
// as written (the areas then also go to a recovery file, named on standard
// error, and the journal stays); 7 when the erase fails.
std::int32_t rewrite_user_sector(const UserSectorBuffers& areas);

// After a failed erase of sector 62, which may have cleared part of it:
// names the journal that keeps the areas, on standard error.
void report_failed_user_sector_erase(const std::string& journal);

}  // namespace cv
