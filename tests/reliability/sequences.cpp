#include "sequences.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <thread>

#include "board_verdict.h"
#include "concurrency.h"
#include "service_bench.h"
#include "service_ops.h"
#include "service_recovery.h"
#include "spawned_program.h"
#include "success_check.h"

namespace cv::reliability {
namespace {

namespace fs = std::filesystem;
using Random = std::mt19937_64;

constexpr char kJournalPrefix[] = "sector62journal_";
// Requests after the erase of sector 62 at which a cut rewrite dies: the
// sector is then half written.
constexpr int kMidRewrite = 300;
// Just after the erase: the sector is blank, any content could go there.
constexpr int kJustErased = 1;

// The first bytes of sector 0 and of the MAC slots: every flow that
// changes a flash erases one of them first.
bool flash_changed(const ServiceBench& bench, int board, const Flash& before) {
    constexpr std::uint32_t kWatched = 64;
    constexpr std::uint32_t kMacSlots = 0x3E8418;
    const Flash now = bench.flash(board);
    return !std::equal(now.begin(), now.begin() + kWatched, before.begin()) ||
           !std::equal(now.begin() + kMacSlots, now.begin() + kMacSlots + kWatched, before.begin() + kMacSlots);
}

int uniform(Random& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

OpRun finished(const ServiceBench& bench, Op op, int board, int port, const fs::path& folder, const std::string& tag,
               const std::vector<std::string>& arguments) {
    OpRun run = planned_run(op, board, port, folder, tag);
    const ProgramRun program = bench.run(arguments, folder, tag);
    run.status = program.status;
    run.text = program.text;
    run.claims = claims_of(run.status, run.text);
    return run;
}

// `op` started and killed `kill_ms` after it first changed its board's
// flash (sector 0 or the MAC slots), or after it ended.
OpRun killed_after_change(const ServiceBench& bench, Op op, int board, int port, const fs::path& folder,
                          const std::string& tag, int kill_ms) {
    OpRun run = planned_run(op, board, port, folder, tag);
    const Flash before = bench.flash(board);
    Child child;
    child.start(bench.adapterctl(op_arguments(bench, op, board, port), folder, tag));
    while (!child.poll() && !flash_changed(bench, board, before))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kill_ms);
    while (!child.poll() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    child.kill();
    child.wait();
    run.status = child.status();
    run.killed = child.status() >= 0x100;
    run.text = bench.output_of(folder, tag);
    run.claims = claims_of(run.status, run.text);
    return run;
}

// A MAC write of the export run by the cut helper, dying at `cut` ("e62+N").
OpRun cut_mac_write(const ServiceBench& bench, const fs::path& helper, int board, int port, const fs::path& folder,
                    const std::string& cut) {
    OpRun run = planned_run(Op::set_mac, board, port, folder, "cut");
    run.status = testsupport::run_program(
        helper,
        {"SetMacAddr", bench.rig_dir().string(), folder.string(),
         mac_argument(bench.board(board).new_macs[std::size_t(port)]), cut, iface(bench, board, port)},
        folder / "cut.txt");
    run.killed = run.status == testsupport::kKilledByCut;
    return run;
}

// A board carrying another's identity right after a step (a later step
// could hide it).
void check_moved(const ServiceBench& bench, const std::string& step, RunVerdict& verdict) {
    std::vector<Flash> flashes;
    std::vector<BoardUnderTest> boards;
    for (int b = 0; b < bench.board_count(); ++b) {
        flashes.push_back(bench.flash(b));
        boards.push_back(bench.board(b));
    }
    const std::string moved = identity_moved(flashes, boards);
    if (moved.empty()) return;
    verdict.moved = true;
    verdict.problems.push_back("identity moved by " + step + ": " + moved);
}

void expect_cut(const OpRun& run, RunVerdict& verdict) {
    if (!run.killed) verdict.problems.push_back("the MAC write was not cut (status " + std::to_string(run.status) + ")");
}

// set-mac, then `flow` killed part way; no driver reload in between.
RunVerdict mac_then_killed_flow(ServiceBench& bench, Op flow, Random& random) {
    bench.reset();
    const fs::path folder = bench.folder(0);
    const int kill_ms = uniform(random, 0, 25);
    RunVerdict verdict;
    verdict.what = std::string("set-mac, then ") + op_name(flow) + " killed " + std::to_string(kill_ms) +
                   " ms after its first change of the flash";
    const OpRun mac = run_op(bench, Op::set_mac, 0, 0, folder, "set-mac");
    judge_claims_alone(bench, mac, verdict);
    if (mac.status != 0) verdict.problems.push_back("set-mac gave " + std::to_string(mac.status));
    const OpRun cut = killed_after_change(bench, flow, 0, 0, folder, "flow", kill_ms);
    judge_claims_alone(bench, cut, verdict);
    judge_and_recover(bench, {mac, cut}, verdict);
    // Only a restore takes the address back (to the backup's); the other
    // flows keep the board's, so the recovery must bring set-mac's back.
    if (flow != Op::restore && mac.status == 0 && !slot_holds(bench.flash(0), 0, bench.board(0).new_macs[0])) {
        verdict.not_back = true;
        verdict.problems.push_back("set-mac's address is gone after the recovery");
    }
    return verdict;
}

// One clone's backup restored onto the other.
RunVerdict clone_restore(ServiceBench& bench) {
    bench.reset();
    const fs::path folder = bench.folder(0);
    RunVerdict verdict;
    verdict.what = "clones: restore of board 0's backup onto board 1";
    const OpRun restore = finished(bench, Op::restore, 1, 0, folder, "restore",
                                   {"restore", iface(bench, 1, 0), bench.board(0).backup});
    judge_claims_alone(bench, restore, verdict);
    judge_and_recover(bench, {restore}, verdict);
    return verdict;
}

// update --all on clones: each announced backup must be its own board's.
RunVerdict clone_update_all(ServiceBench& bench) {
    bench.reset();
    const fs::path folder = bench.folder(0);
    RunVerdict verdict;
    verdict.what = "clones: update --all";
    OpRun all = finished(bench, Op::update, 0, 0, folder, "update-all",
                         {"update", "--all", "--dir", ServiceBench::image_folder()});
    const std::vector<std::string> backups = all.claims.backups;
    if (backups.size() != std::size_t(bench.board_count()))
        verdict.problems.push_back("update --all announced " + std::to_string(backups.size()) + " backups");
    std::vector<OpRun> runs;
    for (std::size_t b = 0; b < backups.size() && b < std::size_t(bench.board_count()); ++b) {
        OpRun per_board = all;
        per_board.board = int(b);
        per_board.claims.backups = {backups[b]};
        per_board.claims.success = false;  // the flash is judged below, per board
        judge_claims_alone(bench, per_board, verdict);
        runs.push_back(per_board);
    }
    for (int b = 0; b < bench.board_count(); ++b) {
        const std::string problem = board_problem(bench.flash(b), bench.board(b));
        if (all.status == 0 && !problem.empty()) {
            ++verdict.false_successes;
            verdict.problems.push_back("update --all reported success but board " + std::to_string(b) + " " + problem);
        }
    }
    judge_and_recover(bench, runs, verdict);
    return verdict;
}

// A journal left before its erase, a firmware update, a second MAC write
// cut after its erase elsewhere, then set-mac from the first folder.
RunVerdict journal_outlives_update(ServiceBench& bench, const fs::path& helper, Random& random) {
    bench.reset();
    const int first_port = uniform(random, 0, 1);
    RunVerdict verdict;
    verdict.what = "journal before an update: port " + std::to_string(first_port);
    const OpRun early = cut_mac_write(bench, helper, 0, first_port, bench.folder(1), "e62+0");
    expect_cut(early, verdict);
    const OpRun update = run_op(bench, Op::update, 0, 0, bench.folder(2), "update");
    judge_claims_alone(bench, update, verdict);
    if (update.status != 0) verdict.problems.push_back("the update gave " + std::to_string(update.status));
    const OpRun late = cut_mac_write(bench, helper, 0, 1 - first_port, bench.folder(3), "e62+" + std::to_string(kMidRewrite));
    expect_cut(late, verdict);
    const OpRun again = run_op(bench, Op::set_mac, 0, first_port, bench.folder(1), "set-mac-again");
    judge_claims_alone(bench, again, verdict);
    judge_and_recover(bench, {again, late}, verdict);
    return verdict;
}

fs::path journal_of(const fs::path& folder, const std::string& serial) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().rfind(kJournalPrefix + serial, 0) == 0) return it->path();
    return {};
}

std::string serial_of(const BoardUnderTest& board) {
    std::string serial;
    for (std::uint8_t byte : board.identity.serial) {
        if (byte == 0 || byte == 0xFF) break;
        serial += char(byte);
    }
    return serial;
}

// Board 0 given the address board 1's port reports (`swap`: and board 1
// board 0's, the driver reloaded); both rewrites cut after their erase,
// board 0's in its folder, board 1's in its own; then board 1's recovery
// and a journal-apply of board 0's journal onto board 1 from board 0's
// folder; last each board's recovery from its own folder.
RunVerdict shared_folder_macs(ServiceBench& bench, const fs::path& helper, bool swap) {
    bench.reset();
    const std::array<fs::path, 2> folders = {bench.folder(0), bench.folder(1)};
    RunVerdict verdict;
    verdict.what = swap ? "MAC addresses swapped, driver reloaded" : "board 0 given board 1's reported address";
    bench.set_new_mac(0, 0, bench.board(1).reported[0]);
    if (swap) bench.set_new_mac(1, 0, bench.board(0).reported[0]);
    for (int b = 0; b < (swap ? 2 : 1); ++b)
        judge_claims_alone(bench, run_op(bench, Op::set_mac, b, 0, folders[std::size_t(b)], "given"), verdict);
    if (swap) bench.reload_driver();
    for (int b : {0, 1})
        expect_cut(cut_mac_write(bench, helper, b, 0, folders[std::size_t(b)], "e62+" + std::to_string(kJustErased)),
                   verdict);
    const OpRun elsewhere = run_op(bench, Op::set_mac, 1, 0, folders[0], "board1-elsewhere");
    judge_claims_alone(bench, elsewhere, verdict);
    check_moved(bench, "board 1's set-mac in board 0's folder", verdict);
    const fs::path journal_0 = journal_of(folders[0], serial_of(bench.board(0)));
    if (!journal_0.empty()) {
        const OpRun apply = finished(bench, Op::set_mac, 1, 0, folders[0], "apply",
                                     {"journal-apply", iface(bench, 1, 0), journal_0.filename().string()});
        if (apply.status == 0 && !board_problem(bench.flash(1), bench.board(1)).empty()) {
            ++verdict.false_successes;
            verdict.problems.push_back("journal-apply of board 0's journal onto board 1 gave 0");
        }
        check_moved(bench, "journal-apply of board 0's journal onto board 1", verdict);
    }
    std::vector<OpRun> runs;
    for (int b : {0, 1}) {
        runs.push_back(run_op(bench, Op::set_mac, b, 0, folders[std::size_t(b)], "recover"));
        judge_claims_alone(bench, runs.back(), verdict);
    }
    judge_and_recover(bench, runs, verdict);
    return verdict;
}

}  // namespace

FigureTable run_sequences(const SequenceOptions& options, const fs::path& root) {
    FigureTable table;
    Random random(options.seed);
    auto say = [&](const std::string& what) {
        if (options.progress) options.progress("sequences: " + what);
    };
    {
        ServiceBench bench(root / "one", RigLayout::one_board);
        for (Op flow : {Op::update, Op::restore, Op::update_bootrom}) {
            const std::string row = std::string("set-mac, then ") + op_name(flow) + " killed";
            say(row);
            for (std::size_t n = 0; n < options.runs; ++n) table.add(row, mac_then_killed_flow(bench, flow, random));
        }
        say("journal before an update");
        for (std::size_t n = 0; n < options.runs; ++n)
            table.add("journal before an update", journal_outlives_update(bench, options.cut_helper, random));
    }
    {
        ServiceBench bench(root / "clones", RigLayout::clones);
        say("clones");
        table.add("clones: restore onto the other", clone_restore(bench));
        table.add("clones: update --all", clone_update_all(bench));
        for (std::size_t n = 0; n < options.runs; ++n) {
            PairPlan plan;
            plan.first = kAllOps[std::size_t(uniform(random, 0, int(kAllOps.size()) - 1))];
            plan.second = kAllOps[std::size_t(uniform(random, 0, int(kAllOps.size()) - 1))];
            plan.second_board = 1;
            plan.second_offset_ms = uniform(random, 0, 60);
            if (uniform(random, 0, 1) == 1) {
                plan.kill_victim = uniform(random, 0, 1);
                plan.kill_at_ms = uniform(random, 0, 100);
            }
            table.add("clones: pairs", run_pair(bench, plan));
        }
    }
    {
        ServiceBench bench(root / "two", RigLayout::two_boards);
        say("another board's MAC address");
        table.add("board given the other's MAC", shared_folder_macs(bench, options.cut_helper, false));
        table.add("MACs swapped, driver reloaded", shared_folder_macs(bench, options.cut_helper, true));
    }
    return table;
}

}  // namespace cv::reliability
