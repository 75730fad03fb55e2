/*
 * Writes the intended sector 62 image to the first free recovery file name and reports the outcome
 * on standard error. write_whole_file also serves the journal.
 */
#include "user_sector_recovery.h"

#include <cstdio>

namespace cv {
namespace {

bool file_exists(const std::string& name) {
    // A file that exists but cannot be opened for reading counts as free.
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

std::string free_name() {
    std::string name = std::string(kRecoveryFileStem) + ".bin";
    // Tries the plain stem, then numbers 1 up to kRecoveryNameAttempts - 1. When all are taken,
    // the loop leaves the last name it tried, which still exists.
    for (int n = 1; n < kRecoveryNameAttempts && file_exists(name); ++n)
        name = std::string(kRecoveryFileStem) + std::to_string(n) + ".bin";
    return name;
}

}  // namespace

bool write_whole_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool flushed = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    // The file is closed on every path. The result is true only when every byte was written and
    // both the flush and the close succeeded.
    return written && flushed && closed;
}

bool save_user_sector_recovery(const UserSectorBuffers& areas, std::string& name) {
    name = free_name();
    if (file_exists(name)) return false;  // every candidate name is taken
    return write_whole_file(name, user_sector_image(areas));
}

void save_unwritten_user_sector(const UserSectorBuffers& areas, const char* cause) {
    std::string name;
    const bool saved = save_user_sector_recovery(areas, name);
    std::fprintf(stderr, "%s after erasing sector 62; user area, VPD and reserved area %s %s\n", cause,
                 saved ? "saved to" : "could not be saved to", name.c_str());
}

}  // namespace cv
