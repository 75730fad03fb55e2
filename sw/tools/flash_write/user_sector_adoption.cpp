/*
 * Decides whether sector 62 as read is an interrupted rewrite and which journal completes it.
 * adopt_interrupted_rewrite loads each journal and keeps those the flash could still be programmed
 * into. It judges each of them with reason_not_taken and adopts only when fitting leaves exactly
 * one distinct content; otherwise report_undecided names every candidate. One BoardNow is shared
 * by all journals, so the board's tie is read at most once per call.
 */
#include "user_sector_adoption.h"

#include <cstdio>

#include "user_sector_journal.h"
#include "user_sector_tie.h"
#include "session.h"

namespace cv {
namespace {

// A journal that sees the flash as an unfinished rewrite of itself.
struct Candidate {
    std::string name;
    UserSectorJournal journal;
    // Otherwise the first failing reason from reason_not_taken.
    std::string not_taken;  // empty: its tie names this board
};

// Clears `reachable` when a word of `flash` cannot be programmed into the
// word of `journal`; sets `differs` when a word differs.
template <std::size_t N>
void compare_area(const std::array<std::uint32_t, N>& flash, const std::array<std::uint32_t, N>& journal,
                  bool& reachable, bool& differs) {
    for (std::size_t i = 0; i < N; ++i) {
        // Programming only clears bits, so a journal bit set where the flash bit is clear cannot
        // be reached. Flash 0xFF00 can become 0x0F00 (0xFF00 & 0x0F00 = 0x0F00) but not 0x0F01.
        if ((flash[i] & journal[i]) != journal[i]) reachable = false;
        if (flash[i] != journal[i]) differs = true;
    }
}

// Reads this board's tie once, when a tied journal needs judging.
class BoardNow {
public:
    explicit BoardNow(Session& session) : session_(session) {}
    const BoardTie* tie() {
        if (!read_) {
            read_ = true;
            // A failed read is not retried: later calls keep returning nullptr. result() stays 0
            // when no tied journal asked for the tie.
            result_ = read_board_tie(session_, nullptr, tie_);
        }
        return result_ == 0 ? &tie_ : nullptr;
    }
    std::int32_t result() const { return result_; }

private:
    Session& session_;
    bool read_ = false;
    std::int32_t result_ = 0;
    BoardTie tie_;
};

// Empty when the journal is this board's and the flash outside sector 62 is
// still what it was written for; the whole flash is hashed only then.
std::string reason_not_taken(Session& session, JournalFormat format, const UserSectorJournal& journal, BoardNow& board,
                             FlashDigestsNow& flash) {
    // The checks run in order: format, then the board's tie, then the basis against the flash. The
    // first failure is the reason.
    if (format != JournalFormat::tied) return format_refusal(format);
    const BoardTie* now = board.tie();
    if (now == nullptr) return "this board's own record could not be read to compare";
    const std::string tie = tie_mismatch(journal.tie, *now);
    return tie.empty() ? basis_mismatch(session, journal.areas, journal.basis, flash) : tie;
}

// The candidates of distinct content that this board may take.
std::vector<const Candidate*> fitting(const std::vector<Candidate>& candidates) {
    std::vector<const Candidate*> distinct;
    for (const Candidate& c : candidates) {
        if (!c.not_taken.empty()) continue;
        bool seen = false;
        // Journals with identical areas count once, so two files of the same content still give
        // one fit. The pointers point into `candidates`, which must not change while they are
        // used.
        for (const Candidate* d : distinct) seen = seen || d->journal.areas == c.journal.areas;
        if (!seen) distinct.push_back(&c);
    }
    return distinct;
}

void report_undecided(Session& session, const std::vector<Candidate>& candidates, const std::vector<std::string>& damaged,
                      std::size_t fits) {
    for (const Candidate& c : candidates) {
        // This is only called with zero or more than one fit, so a candidate without a reason is
        // one of several fitting contents.
        const std::string why = c.not_taken.empty() ? "it fits this board, but so does a journal of other content"
                                                    : c.not_taken;
        std::fprintf(session.err, "Journal %s not taken: %s\n", c.name.c_str(), why.c_str());
    }
    for (const std::string& name : damaged)
        std::fprintf(session.err, "Journal %s not taken: it is damaged (wrong size or checksum)\n", name.c_str());
    const std::string folder = working_directory_text(session);
    if (fits > 1)
        std::fprintf(session.err,
                     "Sector 62 looks unfinished and %u journals in %s fit this board; the flash is left as it is "
                     "(journalapply writes the one you choose)\n",
                     unsigned(fits), folder.c_str());
    else
        std::fprintf(session.err,
                     "Sector 62 looks unfinished and no journal in %s belongs to this board beyond doubt; the flash "
                     "is left as it is (journalapply writes the one you choose)\n",
                     folder.c_str());
}

}  // namespace

bool unfinished_rewrite_of(const UserSectorBuffers& flash, const UserSectorBuffers& journal) {
    bool reachable = true;
    bool differs = false;
    compare_area(flash.user, journal.user, reachable, differs);
    compare_area(flash.vpd, journal.vpd, reachable, differs);
    compare_area(flash.reserved, journal.reserved, reachable, differs);
    // Both flags span all three areas: a flash identical to the journal gives false, and so does
    // one unreachable word anywhere.
    return reachable && differs;
}

Adoption adopt_interrupted_rewrite(Session& session, UserSectorBuffers& areas) {
    Adoption adoption;
    std::vector<Candidate> candidates;
    std::vector<std::string> damaged;
    BoardNow board(session);
    FlashDigestsNow flash;
    for (const std::string& name : list_user_sector_journals(session)) {
        Candidate c{name, {}, {}};
        const JournalFormat format = load_user_sector_journal(session, name, c.journal);
        if (format == JournalFormat::damaged) {
            damaged.push_back(name);
            continue;
        }
        // A journal the flash is not an unfinished rewrite of never becomes a candidate and is not
        // reported.
        if (!unfinished_rewrite_of(areas, c.journal.areas)) continue;
        c.not_taken = reason_not_taken(session, format, c.journal, board, flash);
        candidates.push_back(std::move(c));
    }
    if (candidates.empty()) return adoption;

    const std::vector<const Candidate*> fits = fitting(candidates);
    if (fits.size() != 1) {
        report_undecided(session, candidates, damaged, fits.size());
        adoption.outcome = AdoptionOutcome::undecided;
        // This is nonzero only when the tie read was tried and failed. Every tied candidate was
        // then refused, so no adoption could have followed.
        adoption.read_result = board.result();
        return adoption;
    }
    areas = fits.front()->journal.areas;
    for (const Candidate& c : candidates)
        if (c.not_taken.empty()) adoption.journals.push_back(c.name);
    std::fprintf(session.err, "Sector 62 was left unfinished by an interrupted rewrite; its areas are taken from %s\n",
                 fits.front()->name.c_str());
    adoption.outcome = AdoptionOutcome::adopted;
    return adoption;
}

}  // namespace cv
