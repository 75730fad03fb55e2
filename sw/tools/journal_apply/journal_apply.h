// journalapply: the operator's way to write a sector 62 journal (or a bare
// copy of the sector, such as a recovery file) to an adapter the operator
// names, for the cases the flows will not settle on their own: a journal
// that cannot be tied to the board beyond doubt, several that fit, a
// recovery file. It shows what it will write and what sector 62 holds now,
// writes only a journal tied to that board, written for the flash outside
// sector 62 as it is now, whose content the flash could still be programmed
// into unless told --force (and then only once the operator confirms, or
// --yes says so beforehand), then rewrites sector 62 under the usual rules
// (its own journal first, write protection off and on again) with the
// digest of sector 62 refreshed.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cv {

struct Session;

// Exit status of a command line that names no journal or no interface.
inline constexpr int kApplyUsageError = 1;

struct JournalApplyRequest {
    std::string journal;    // file path
    std::string interface;  // "CV_NIC", "CV_NIC1", ...
    bool force = false;
    bool yes = false;  // with force: write without asking
};

// 0 when written (or sector 62 already holds the journal), else a result
// code: 5 (refused), 14, 16, 18 (the operator did not confirm a forced
// write), 23, or those of the flash reads and the rewrite (7, 9, 14, 16,
// -1); 9 too when another program holds the board (its claim is held from
// the first read to the last write). `why`, when given, is set to the
// reason of a refusal or failure the flow itself names. After a write the
// journal file is removed when it was tied to the flash beyond doubt and
// is one of the Session's folder's own journals; a file named elsewhere
// stays where the operator keeps it.
[[nodiscard]] std::int32_t apply_user_sector_journal(Session& session, const JournalApplyRequest& request,
                                                     std::string* why = nullptr);

// What a journal file holds for the board: its serial number ("erased"
// when the field is), the versions it records and the MAC address of each
// slot it fills ("00:0C:D7:00:10:01"). It writes sector 62 whole: the user
// area, the VPD and reserved areas, and the sector's digest.
struct JournalContent {
    std::string serial;
    std::string firmware;
    std::string bootrom;
    std::vector<std::pair<int, std::string>> macs;  // slot, MAC address
};

// False when the file is missing, unreadable or no sector 62 journal.
[[nodiscard]] bool read_journal_content(Session& session, const std::string& path, JournalContent& content);

// The command line: [--force [--yes]] JOURNAL INTERFACE, or -h / --help. The exit
// status: apply_user_sector_journal's result, 1 on a usage error.
[[nodiscard]] int journalapply_main(Session& session, int argc, const char* const* argv);

}  // namespace cv
