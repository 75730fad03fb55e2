// Erasing and rewriting flash sector 62 with the three areas held in
// memory, guarded by the on-disk journal: the journal is written before the
// erase and removed only once every word is back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "user_sector_areas.h"
#include "user_sector_write_back.h"

namespace cv {

struct Session;

// Every rewrite of sector 62: slot 62 of `areas` set to the digest the
// sector will have (so that a finished rewrite always leaves a sector that
// matches its own digest, and only a cut-short one does not), the journal,
// the erase, then the three areas written back in the form asked for
// (user_sector_write_back.h), the lock
// sought patiently after the erase. 0; 16 when the journal cannot be
// written (nothing erased); the tie's read code (9, -1); 7 when the erase
// fails; the write-back's code (14, and -1 in the staged form), the areas
// then also in a recovery file named on standard error, and the journal
// kept. Outside a UserSectorFlow the journal is removed at once; inside
// one, at the flow's end.
[[nodiscard]] std::int32_t rewrite_user_sector(Session& session, UserSectorBuffers& areas,
                                               WriteBackForm form = WriteBackForm::quiet);

// After a failed erase of sector 62, which may have cleared part of it:
// names the journal that keeps the areas, on standard error.
void report_failed_user_sector_erase(Session& session, const std::string& journal);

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
    explicit UserSectorFlow(Session& session);
    ~UserSectorFlow();
    UserSectorFlow(const UserSectorFlow&) = delete;
    UserSectorFlow& operator=(const UserSectorFlow&) = delete;

    // `areas` as just read from the flash; on success they hold what the
    // sector is to keep (a journal's areas when one was taken over). 0; 16
    // when an unfinished rewrite has no journal beyond doubt, when no
    // journal completes a sector that does not match its own digest, or
    // when the journal cannot be written; read_flash's code (9, -1).
    [[nodiscard]] std::int32_t begin(UserSectorBuffers& areas);

private:
    Session& session_;
    bool outermost_;
};

}  // namespace cv
