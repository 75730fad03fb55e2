// Erasing and rewriting flash sector 62 with the three areas held in
// memory, guarded by the on-disk journal: the journal is written before the
// erase and removed only once every word is back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "user_sector_areas.h"

namespace cv {

inline constexpr std::int32_t kRewriteEraseFailed = 7;
inline constexpr std::int32_t kRewriteWriteFailed = 14;
inline constexpr std::int32_t kRewriteFileFailed = 16;

// Journal, erase, the lock sought patiently, the user area, VPD and
// reserved area each written as far as it goes, release, read-back. 0; 16
// when the journal cannot be written (nothing erased); the tie's read code
// (9, -1); 14 when the lock cannot be had after the erase, a word write
// fails or the sector does not read back as written (the areas then also
// go to a recovery file, named on standard error, and the journal stays);
// 7 when the erase fails. Outside a UserSectorFlow the journal is removed
// at once; inside one, at the flow's end.
std::int32_t rewrite_user_sector(const UserSectorBuffers& areas);

// After a failed erase of sector 62, which may have cleared part of it:
// names the journal that keeps the areas, on standard error.
void report_failed_user_sector_erase(const std::string& journal);

// Every flow that rewrites sector 62 runs inside one of these, from before
// it changes any flash to its end. begin() settles an unfinished earlier
// rewrite (user_sector_adoption.h) and proves that the working directory
// takes the journal by writing it for the areas as they are, so that a
// folder that cannot take a file stops the flow before the flash changes.
// The rewrites of the flow then write that journal in place, and it is
// removed when the flow ends with the sector holding what it records. A
// journal taken over from an interrupted rewrite is removed as soon as a
// rewrite has put its content on the flash. Flows inside a flow (the
// digest refresh inside the MAC or boot-ROM flow) share the outer one.
class UserSectorFlow {
public:
    UserSectorFlow();
    ~UserSectorFlow();
    UserSectorFlow(const UserSectorFlow&) = delete;
    UserSectorFlow& operator=(const UserSectorFlow&) = delete;

    // `areas` as just read from the flash; on success they hold what the
    // sector is to keep (a journal's areas when one was taken over). 0; 16
    // when an unfinished rewrite has no journal beyond doubt or the journal
    // cannot be written; read_flash's code (9, -1).
    std::int32_t begin(UserSectorBuffers& areas);

private:
    bool outermost_;
};

}  // namespace cv
