// A copy of what sector 62 is about to hold, kept on disk from just before
// the sector is erased until it has been written back completely. When a
// rewrite is cut short (a power cut, a killed process, a failure part way),
// the next flow that rewrites sector 62 finds the sector erased or half
// written and takes the areas from the journal instead of from the flash,
// so the board's serial number, MAC addresses, VPD and reserved area come
// back with the suite's own tools.
#pragma once

#include <string>

#include "user_sector_areas.h"

namespace cv {

// Journals live in the working directory, one per board serial number:
// "sector62journal_<serial>.bin", a 64 KiB image of the sector.
inline constexpr const char* kJournalPrefix = "sector62journal_";
inline constexpr const char* kJournalSuffix = ".bin";

// The journal's file name for the board whose user area `areas` holds.
std::string user_sector_journal_name(const UserSectorBuffers& areas);

// Writes the journal of `areas` and flushes it; stores its name. When it
// cannot be written, says so on standard error and returns false: the
// sector must then not be erased.
bool write_user_sector_journal(const UserSectorBuffers& areas, std::string& name);

// Removes a journal once the sector holds what it records.
void remove_user_sector_journal(const std::string& name);

// Called with the areas just read from the flash. When a journal in the
// working directory shows that the flash is an unfinished rewrite of it
// (the flash differs from the journal, yet programming alone, which only
// clears bits, could turn it into the journal), the areas are replaced by
// the journal's and standard error says so. True when it did.
bool adopt_interrupted_rewrite(UserSectorBuffers& areas);

}  // namespace cv
