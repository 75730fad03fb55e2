/*
 * Saves the sector 62 image to the first free name in a numbered series of recovery files, and
 * reports that name or the failure on standard error.
 */
#include "user_sector_recovery.h"

#include <cstdio>

#include "durable_file.h"
#include "session.h"

namespace cv {
namespace {

// "sector62recovery.bin", "sector62recovery1.bin", ...
std::string recovery_name(int attempt) {
    // Attempt 0 adds no number, so the names run "sector62recovery.bin", then
    // "sector62recovery1.bin", and so on.
    const std::string number = attempt == 0 ? std::string() : std::to_string(attempt);
    return std::string(kRecoveryFileStem) + number + ".bin";
}

}  // namespace

bool save_user_sector_recovery(Session& session, const UserSectorBuffers& areas, std::string& name) {
    NewDurableFile file;
    const DurableResult created = file.create_first_free(
        [&session](int attempt) { return session.path_of(recovery_name(attempt)).string(); }, kRecoveryNameAttempts);
    // The name is stored even when creation failed, so the message can still show it.
    name = file.path();
    // commit runs only after a successful create.
    return created.ok() && file.commit(user_sector_image(areas)).ok();
}

void save_unwritten_user_sector(Session& session, const UserSectorBuffers& areas, const char* cause) {
    std::string name;
    const bool saved = save_user_sector_recovery(session, areas, name);
    std::fprintf(session.err, "%s after erasing sector 62; user area, VPD and reserved area %s %s\n", cause,
                 saved ? "saved to" : "could not be saved to", name.c_str());
}

}  // namespace cv
