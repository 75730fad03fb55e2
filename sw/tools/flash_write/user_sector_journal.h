// A copy of what sector 62 is about to hold, kept on disk from just before
// the sector is erased until it has been written back completely. When a
// rewrite is cut short (a power cut, a killed process, a failure part way),
// the next flow that rewrites sector 62 on the same board finds the sector
// erased or half written and takes the areas from the journal instead of
// from the flash (user_sector_adoption.h), so the board's serial number,
// MAC addresses, VPD and reserved area come back with the suite's own
// tools.
//
// File format (little-endian), version 3:
//   0       8  "CVS62JNL"
//   8       4  format version (3)
//   12      4  number of tied ports (0-4)
//   16     48  4 x { port number (signed 32-bit), MAC address (6), 2 zero bytes }
//   64    308  the board-information record (sector 0, flash 0x4000)
//   372   64K  sector 62 as the areas make it (user_sector_image)
//   65908 1024 the digest table as the flash held it (user_sector_basis.h)
//   66932  16  MD5 of everything before it
// Version 2 is the same without the basis field: it records no
// basis, and its tie took in any device that reported an address its
// sector held, so it is read and shown but written only by the operator's
// word (journalapply --force). A file of exactly 64 KiB is a bare sector
// image: a journal from before the tie, or a recovery file. It says nothing
// about its board and is never applied on its own accord either.
#pragma once

#include <string>
#include <vector>

#include "user_sector_areas.h"
#include "user_sector_basis.h"
#include "user_sector_tie.h"

namespace cv {

struct Session;

// Journals live in the working directory:
// "sector62journal_<serial>_<MAC>.bin", <serial> the user area's serial
// number (letters and digits; others become '-'), <MAC> the 12 hex digits
// of the lowest tied port's address, or "device<k>" when the driver gave
// none for device k.
inline constexpr const char* kJournalPrefix = "sector62journal_";
inline constexpr const char* kJournalSuffix = ".bin";

struct UserSectorJournal {
    BoardTie tie;
    UserSectorBuffers areas;
    FlashBasis basis;  // zeros in an older journal
};

enum class JournalFormat {
    tied,     // version 3, checksum right
    older,    // version 2, checksum right: tie and areas, no basis
    untied,   // a bare 64 KiB sector image
    damaged,  // anything else: short, long, another version, wrong checksum
};

// Why a journal of an older format or a bare copy is not taken on its own
// accord; empty for the tied format.
std::string format_refusal(JournalFormat format);

// The file's bytes (always the present version) and back.
std::vector<std::uint8_t> encode_user_sector_journal(const UserSectorJournal& journal);
JournalFormat decode_user_sector_journal(const std::vector<std::uint8_t>& bytes, UserSectorJournal& journal);

// The journal's file name.
std::string user_sector_journal_name(Session& session, const UserSectorJournal& journal);

// Ties `areas` to the current device's board (read_board_tie), records
// what they depend on outside sector 62 (read_flash_basis) and writes the
// journal, in place when a journal of that name already exists (so a flow
// that wrote one first needs no new disk space later), else as a new file;
// synced with its folder and read back (durable_file.h). Stores the name.
// 0; the code of a board-information or table read (9, -1); 16 when the
// file cannot be written, after "Cannot save sector 62 to <name> in
// <folder> before erasing it" on standard error.
[[nodiscard]] std::int32_t write_user_sector_journal(Session& session, const UserSectorBuffers& areas, std::string& name);

// Reads a journal file; damaged also when it cannot be read.
JournalFormat load_user_sector_journal(Session& session, const std::string& path, UserSectorJournal& journal);

// Removes a journal once the sector holds what it records.
void remove_user_sector_journal(Session& session, const std::string& name);

// True when `path` names a file with a journal's name directly in the
// working directory: one the flows wrote there themselves, not a copy the
// operator keeps elsewhere.
bool is_working_folder_journal(Session& session, const std::string& path);

// The journal files in the working directory, in name order.
std::vector<std::string> list_user_sector_journals(Session& session);

// The working directory for messages.
std::string working_directory_text(Session& session);

}  // namespace cv
