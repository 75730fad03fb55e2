// Digest-table rewrites: the table of an image in memory filled, one
// sector's slot rewritten on the flash, sector 62's own digest.
#pragma once

#include <cstdint>

#include "md5_service.h"
#include "user_sector_buffers.h"

namespace cv {

struct Session;

// Fills the digest table of a 4 MiB image in memory: every sector but 62
// with a progress report each, then sector 62 over the filled table. 0.
[[nodiscard]] std::int32_t build_digest_table(Session& session, std::uint8_t* image);

// Recomputes sector `sector`'s digest from flash and rewrites sector 62's
// user area, VPD and reserved area with it. 0; read_flash's code (9, -1);
// md5_flash's code (12, -1); 7 when sector 62 cannot be erased; 14 when the
// lock cannot be had after the erase or a word write fails; 16 when the
// journal cannot be written or an unfinished earlier rewrite found on the
// flash has no journal beyond doubt (nothing is erased then). An unfinished
// rewrite with its journal is completed from it (UserSectorFlow).
[[nodiscard]] std::int32_t update_sector_digest(Session& session, int sector);

// The digest sector 62 has once it holds `areas` (everything outside the
// three areas erased), with the exclusion rule; and that digest stored into
// slot 62 of `areas`.
Md5Digest user_sector_digest_of(const UserSectorBuffers& areas);
void store_user_sector_digest(UserSectorBuffers& areas);

}  // namespace cv
