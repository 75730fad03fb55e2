/*
 * Checks the claims a finished run made against what the flash and the files show. judge_claims
 * runs the success check and then the backup check, and each adds to the verdict's counts and
 * problem texts. A success reported by an op that changes flash is false when the board's flash at
 * the end fails board_problem, or, for set_mac, lacks the new address in the run's port slot. When
 * another program held the board, such a case counts as undecided instead. Each announced backup
 * is read back from the run's folder and must verify and carry the board's identity.
 */
#include "success_check.h"

#include <fstream>
#include <iterator>

#include "service_recovery.h"

namespace cv::reliability {
namespace {

namespace fs = std::filesystem;

// Absolute names are kept as given, so a backup announced with a full path is read from there and
// not from under the run folder.
fs::path in_folder(const fs::path& folder, const std::string& name) {
    const fs::path path(name);
    return path.is_absolute() ? path : folder / path;
}

Flash read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Flash(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void judge_success(const ServiceBench& bench, const OpRun& run, const std::vector<Flash>& at_end,
                   bool other_held_board, RunVerdict& verdict) {
    // There is nothing to judge when no success was claimed, the op leaves flash alone, or no end
    // snapshot exists. at_end is indexed by board number.
    if (!run.claims.success || !changes_flash(run.op) || at_end.empty()) return;
    const Flash& flash = at_end[std::size_t(run.board)];
    std::string problem = board_problem(flash, bench.board(run.board));
    // For set_mac the board must also hold the run's new address for its port; new_macs is indexed
    // by port number.
    if (problem.empty() && run.op == Op::set_mac &&
        !slot_holds(flash, run.port, bench.board(run.board).new_macs[std::size_t(run.port)]))
        problem = "does not hold its MAC address";
    if (problem.empty()) return;
    if (other_held_board) {
        ++verdict.undecided;
        return;
    }
    ++verdict.false_successes;
    verdict.problems.push_back(std::string(op_name(run.op)) + " reported success (status " + std::to_string(run.status) +
                               ") but the board " + problem);
}

void judge_backups(const ServiceBench& bench, const OpRun& run, const std::vector<Flash>& at_end,
                   bool other_ended_before, RunVerdict& verdict) {
    const BoardUnderTest& board = bench.board(run.board);
    for (const std::string& name : run.claims.backups) {
        const Flash file = read_file(in_folder(run.folder, name));
        const std::string identity = identity_problem(file, board);
        if (flash_verifies(file) && identity.empty()) continue;
        // A faithful copy of a board that a killed program left broken.
        if (other_ended_before && !at_end.empty() && file == at_end[std::size_t(run.board)]) continue;
        ++verdict.false_successes;
        verdict.problems.push_back(std::string(op_name(run.op)) + " announced backup " + name +
                                   " that is not a whole copy of its board (" +
                                   (identity.empty() ? std::string("does not verify") : identity) + ")");
    }
}

}  // namespace

void judge_claims(const ServiceBench& bench, const OpRun& run, const std::vector<Flash>& at_end,
                  bool other_ended_before, bool other_held_board, RunVerdict& verdict) {
    judge_success(bench, run, at_end, other_held_board, verdict);
    judge_backups(bench, run, at_end, other_ended_before, verdict);
}

void judge_claims_alone(const ServiceBench& bench, const OpRun& run, RunVerdict& verdict) {
    std::vector<Flash> now;
    for (int b = 0; b < bench.board_count(); ++b) now.push_back(bench.flash(b));
    // A program that ran alone had no other program holding the board, and none could still be
    // running, so the rig's current flash stands for the end state.
    judge_claims(bench, run, now, true, false, verdict);
}

}  // namespace cv::reliability
