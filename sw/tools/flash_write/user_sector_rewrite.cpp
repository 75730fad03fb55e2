#include "user_sector_rewrite.h"

#include <cstdio>

#include "digest_rewrite.h"
#include "digest_table.h"
#include "flash_erase.h"
#include "flash_layout.h"
#include "md5_digest.h"
#include "session.h"
#include "result_codes.h"
#include "user_sector_adoption.h"
#include "user_sector_journal.h"

namespace cv {
namespace {

// A journal taken over is this board's; once a rewrite has put its content
// on the flash it has done its work.
void retire_taken_over_journals(Session& session, const std::string& written) {
    std::vector<std::string>& taken_over = session.user_sector_flow.taken_over;
    for (const std::string& name : taken_over)
        if (name != written) remove_user_sector_journal(session, name);
    taken_over.clear();
}

bool flash_holds_journal(Session& session, const std::string& name) {
    UserSectorJournal journal;
    return load_user_sector_journal(session, name, journal) == JournalFormat::tied && user_sector_holds(session, journal.areas);
}

// Sector 62 as its own digest slot describes it. The areas are checked
// first, as a rewrite would leave the sector (everything else erased); only
// when they do not match is the whole sector hashed from the flash, so that
// a sector holding more than the areas is not taken for a damaged one.
bool user_sector_sealed(Session& session, const UserSectorBuffers& areas) {
    UserSectorBuffers resealed = areas;
    store_user_sector_digest(resealed);
    if (resealed.user == areas.user) return true;
    Md5Digest on_flash{};
    Md5Digest stored{};
    return md5_flash(session, kUserSectorAddress, kSectorSize, on_flash) == 0 &&
           read_sector_digest(session, digest_slot_address(kUserSector), stored) == 0 && on_flash == stored;
}

// A sector 62 that no journal here completes and that does not match its
// own digest is most likely a rewrite cut short whose journal lies in
// another folder: writing it back would seal the half-written areas for
// good, so the flow stops with the flash as it is.
std::int32_t refuse_unsealed_user_sector(Session& session) {
    std::fprintf(session.err,
                 "Sector 62 does not match its own digest and no journal in %s completes it; the flash is left as "
                 "it is (journalapply writes this board's journal from the folder it was left in)\n",
                 working_directory_text(session).c_str());
    return result::kFileError;
}

}  // namespace

std::int32_t rewrite_user_sector(Session& session, UserSectorBuffers& areas, WriteBackForm form) {
    store_user_sector_digest(areas);
    std::string journal;
    if (std::int32_t rc = write_user_sector_journal(session, areas, journal)) return rc;
    UserSectorFlowRecord& flow = session.user_sector_flow;
    if (flow.active) flow.journal = journal;
    if (erase_sector(session, kUserAreaAddress) != 0) {
        report_failed_user_sector_erase(session, journal);
        return result::kUserSectorNotErased;
    }
    if (std::int32_t rc = write_back_user_sector(session, areas, form)) return rc;
    retire_taken_over_journals(session, journal);
    if (!flow.active) remove_user_sector_journal(session, journal);
    return 0;
}

void report_failed_user_sector_erase(Session& session, const std::string& journal) {
    std::fprintf(session.err, "Sector 62 may be partly erased; user area, VPD and reserved area are kept in %s\n",
                 journal.c_str());
}

UserSectorFlow::UserSectorFlow(Session& session)
    : session_(session), outermost_(!session.user_sector_flow.active) {
    session.user_sector_flow.active = true;
}

UserSectorFlow::~UserSectorFlow() {
    if (!outermost_) return;
    UserSectorFlowRecord& flow = session_.user_sector_flow;
    if (!flow.journal.empty() && flash_holds_journal(session_, flow.journal)) remove_user_sector_journal(session_, flow.journal);
    flow = UserSectorFlowRecord{};
}

std::int32_t UserSectorFlow::begin(UserSectorBuffers& areas) {
    const Adoption adoption = adopt_interrupted_rewrite(session_, areas);
    if (adoption.outcome == AdoptionOutcome::undecided)
        return adoption.read_result != 0 ? adoption.read_result : result::kFileError;
    UserSectorFlowRecord& flow = session_.user_sector_flow;
    flow.taken_over.insert(flow.taken_over.end(), adoption.journals.begin(), adoption.journals.end());
    if (!outermost_) return 0;
    if (adoption.outcome == AdoptionOutcome::nothing_unfinished && !user_sector_sealed(session_, areas))
        return refuse_unsealed_user_sector(session_);
    return write_user_sector_journal(session_, areas, flow.journal);
}

}  // namespace cv
