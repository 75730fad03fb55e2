// Deciding whether sector 62, as just read from the flash, is a rewrite that
// was cut short, and by which journal it is completed.
//
// The rule: a journal in the working directory is taken only when
//   - the flash could still be programmed into it (programming only clears
//     bits) and differs from it: the sector is an unfinished rewrite of it;
//   - it is of the tied format, its checksum is right, and its tie names
//     this board: the same board-information record, and the port the flow
//     works through (its number and the MAC address the driver reports for
//     it) among the journal's ports;
//   - the flash outside sector 62 is still what the journal was written
//     for (user_sector_basis.h): a journal from before a firmware update
//     would bring back the old firmware's digest table and version;
//   - no other journal of other content passes the same checks.
// When the sector is an unfinished rewrite of some journal but none passes
// beyond doubt, nothing is taken and nothing may be written: each such
// journal is named on standard error with the reason it was not taken.
// Journals of other boards are left alone.
#pragma once

#include <string>
#include <vector>

#include "user_sector_areas.h"

namespace cv {

struct Session;

enum class AdoptionOutcome {
    nothing_unfinished,  // no journal sees an unfinished rewrite: go on with the flash's areas
    adopted,             // the areas now hold the journal's; standard error says which
    undecided,           // an unfinished rewrite, but no journal for it beyond doubt: stop
};

struct Adoption {
    AdoptionOutcome outcome = AdoptionOutcome::nothing_unfinished;
    // The journal files taken (the same content may lie in more than one).
    std::vector<std::string> journals;
    // 0; read_flash's code when this board's tie could not be read.
    std::int32_t read_result = 0;
};

// Called with the areas just read from the flash.
Adoption adopt_interrupted_rewrite(Session& session, UserSectorBuffers& areas);

// True when `flash` differs from `journal` and programming alone could turn
// it into `journal`.
bool unfinished_rewrite_of(const UserSectorBuffers& flash, const UserSectorBuffers& journal);

}  // namespace cv
