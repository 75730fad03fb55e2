/*
 * Judges the rig after a set of runs and then brings boards back as a service guide would,
 * recording the outcome in a RunVerdict. judge_and_recover() first checks whether an identity
 * moved between boards and whether every board is fine. If not, it replays the guide for each
 * failed run on a faulty board, once more after a power cycle, and finally restores each remaining
 * faulty board from its engineer's backup. Each board still wrong is then classed as not brought
 * back if its identity survives in flash or in a file a flow left, and as lost otherwise.
 */
#include "service_recovery.h"

#include "flash_layout.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace cv::reliability {
namespace {

namespace fs = std::filesystem;

constexpr int kNoDescriptorBlock = 31;
constexpr char kRecoveryStem[] = "sector62recovery";

Flash read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Flash(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path in_folder(const fs::path& folder, const std::string& name) {
    const fs::path path(name);
    // An absolute backup name is used as is; a relative one is taken from the run's folder.
    return path.is_absolute() ? path : folder / path;
}

std::vector<bool> boards_fine(const ServiceBench& bench) {
    std::vector<bool> fine;
    // A board is fine only with its own identity and a flash that verifies, judged on the rig's
    // current file.
    for (int b = 0; b < bench.board_count(); ++b) fine.push_back(board_problem(bench.flash(b), bench.board(b)).empty());
    return fine;
}

bool all(const std::vector<bool>& fine) {
    for (bool f : fine)
        if (!f) return false;
    return true;
}

// One recovery step; a recovery that is turned away with 9 (a holder that
// is gone kept the board) is a problem of its own.
void step(ServiceBench& bench, const std::vector<std::string>& arguments, const fs::path& folder, int& count,
          RunVerdict& verdict) {
    const ProgramRun run = bench.run(arguments, folder, "recovery" + std::to_string(count++));
    // A 9 here is counted only because no other program runs during recovery, so a held board
    // means a holder that is gone kept it.
    if (run.status == kBoardHeld) {
        ++verdict.held;
        verdict.problems.push_back("recovery '" + arguments.front() + "' turned away with 9 while no other program ran");
    }
}

// The guide's steps for the board of `run`.
void recover_from(ServiceBench& bench, const OpRun& run, int& count, RunVerdict& verdict) {
    const std::string device = iface(bench, run.board, run.port);
    switch (run.op) {
        case Op::update:
            // Restores each backup the update announced, in the order announced; an update that
            // announced none gets no step.
            for (const std::string& backup : run.claims.backups) step(bench, {"restore", device, backup}, run.folder, count, verdict);
            return;
        case Op::restore:
        case Op::set_mac:
            // The same command is run again from the same folder, with the same backup or new
            // address.
            step(bench, op_arguments(bench, run.op, run.board, run.port), run.folder, count, verdict);
            return;
        case Op::update_bootrom: {
            const ProgramRun again = bench.run(op_arguments(bench, run.op, run.board, run.port), run.folder,
                                               "recovery" + std::to_string(count++));
            // The retry bypasses step(), so a 9 on it is not counted. Only status 31 leads on to
            // restoring the engineer's backup.
            if (again.status == kNoDescriptorBlock)
                step(bench, {"restore", device, bench.board(run.board).backup}, run.folder, count, verdict);
            return;
        }
        case Op::backup:
        case Op::verify: return;
    }
}

void recover_boards(ServiceBench& bench, const std::vector<OpRun>& runs, int& count, RunVerdict& verdict) {
    // Fineness is taken once, so a board made fine by one run's recovery still gets the steps of
    // its later failed runs. Runs that exited 0 are never replayed.
    const std::vector<bool> fine = boards_fine(bench);
    for (const OpRun& run : runs)
        if (run.status != 0 && !fine[std::size_t(run.board)]) recover_from(bench, run, count, verdict);
}

// The board's identity is in a file a flow announced, or in a bare copy of
// sector 62 a flow left in its folder.
bool identity_in_a_file(const std::vector<OpRun>& runs, const BoardUnderTest& board, int b) {
    for (const OpRun& run : runs) {
        if (run.board != b) continue;
        for (const std::string& backup : run.claims.backups)
            if (identity_problem(read_file(in_folder(run.folder, backup)), board).empty()) return true;
        std::error_code error;
        for (fs::directory_iterator it(run.folder, error), end; !error && it != end; it.increment(error)) {
            if (it->path().filename().string().rfind(kRecoveryStem, 0) != 0) continue;
            const Flash sector = read_file(it->path());
            // Only a file of exactly one sector is grafted onto the board's original flash at the
            // user sector and checked there. Others are skipped, and a directory error ends the
            // scan quietly.
            if (sector.size() != kSectorSize) continue;
            Flash whole = board.original;
            std::copy(sector.begin(), sector.end(), whole.begin() + kUserSectorAddress);
            if (identity_problem(whole, board).empty()) return true;
        }
    }
    return false;
}

}  // namespace

std::string board_problem(const Flash& flash, const BoardUnderTest& board) {
    const std::string identity = identity_problem(flash, board);
    // An identity problem takes precedence over a verify failure, so the message names the
    // identity first.
    if (!identity.empty()) return identity;
    return flash_verifies(flash) ? std::string() : "does not verify";
}

void judge_and_recover(ServiceBench& bench, const std::vector<OpRun>& runs, RunVerdict& verdict) {
    std::vector<Flash> flashes;
    for (int b = 0; b < bench.board_count(); ++b) flashes.push_back(bench.flash(b));
    std::vector<BoardUnderTest> boards;
    // Copies are taken so the expected boards stay fixed while recovery runs.
    for (int b = 0; b < bench.board_count(); ++b) boards.push_back(bench.board(b));
    // Taken before any recovery, so a move the runs caused is not hidden by the restores that
    // follow.
    std::string moved = identity_moved(flashes, boards);
    if (all(boards_fine(bench))) {
        verdict.untouched = true;
    } else {
        int count = 0;
        recover_boards(bench, runs, count, verdict);
        if (!all(boards_fine(bench))) {
            bench.power_cycle();
            recover_boards(bench, runs, count, verdict);
        }
        const std::vector<bool> fine = boards_fine(bench);
        for (int b = 0; b < bench.board_count(); ++b)
            if (!fine[std::size_t(b)])
                step(bench, {"restore", iface(bench, b, 0), bench.board(b).backup}, bench.folder(0), count, verdict);
        verdict.recovered = all(boards_fine(bench));
    }
    flashes.clear();
    for (int b = 0; b < bench.board_count(); ++b) flashes.push_back(bench.flash(b));
    const std::string moved_after = identity_moved(flashes, boards);
    // The move found before recovery is kept; one found only afterwards is reported if there was
    // none before.
    if (moved.empty()) moved = moved_after;
    if (!moved.empty()) {
        verdict.moved = true;
        verdict.problems.push_back("identity moved: " + moved);
    }
    for (int b = 0; b < bench.board_count(); ++b) {
        const std::string problem = board_problem(flashes[std::size_t(b)], boards[std::size_t(b)]);
        if (problem.empty()) continue;
        const bool identity_kept = identity_problem(flashes[std::size_t(b)], boards[std::size_t(b)]).empty();
        // A board whose identity still exists in flash or in a left file counts as not brought
        // back; only one whose identity is gone everywhere counts as lost.
        if (identity_kept || identity_in_a_file(runs, boards[std::size_t(b)], b)) {
            verdict.not_back = true;
            verdict.problems.push_back("board " + std::to_string(b) + " not brought back: " + problem);
        } else {
            verdict.lost = true;
            verdict.problems.push_back("board " + std::to_string(b) + " lost: " + problem);
        }
    }
}

}  // namespace cv::reliability
