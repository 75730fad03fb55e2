// Last resort when sector 62 was erased but could not be written back: its
// intended content goes to a file in the working directory so that the
// board's own data (serial number, MAC addresses, VPD, reserved area) is
// never lost silently.
#pragma once

#include <string>

#include "user_sector_areas.h"

namespace cv {

struct Session;

inline constexpr const char* kRecoveryFileStem = "sector62recovery";
inline constexpr int kRecoveryNameAttempts = 100;

// Writes the 64 KiB image of sector 62 (user_sector_image) to a new file
// whose name no existing file has: "sector62recovery.bin", else
// "sector62recovery1.bin", ... (created exclusively, synced with its
// folder and read back: durable_file.h). Stores the name in `name` (also
// on failure); true when the file was written completely.
[[nodiscard]] bool save_user_sector_recovery(Session& session, const UserSectorBuffers& areas, std::string& name);

// save_user_sector_recovery, named on standard error:
// "<cause> after erasing sector 62; user area, VPD and reserved area ...".
void save_unwritten_user_sector(Session& session, const UserSectorBuffers& areas, const char* cause);

}  // namespace cv
