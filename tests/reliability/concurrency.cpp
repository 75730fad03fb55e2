#include "concurrency.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <array>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "board_verdict.h"
#include "child_process.h"
#include "service_recovery.h"
#include "success_check.h"

namespace cv::reliability {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::microseconds(500);
constexpr auto kHangLimit = std::chrono::seconds(30);
constexpr std::uintmax_t kClaimFileLimit = 4096;

int ms_since(Clock::time_point start) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// True when some process holds the claim lock of the claim file `path`
// (byte 4096, as the claim locks it). The record at the file's start stays
// after a release, so only a lock held now makes its pid the holder.
bool claim_lock_held(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = 4096;
    region.l_len = 1;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &region) == 0 && region.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// Is the process that a claim record's first line names still running?
bool record_names_running_process(const std::string& text) {
    const pid_t named = pid_t(std::strtol(text.c_str(), nullptr, 10));
    return named > 0 && (::kill(named, 0) == 0 || errno == EPERM);
}

// Does a held claim file (board<N>.claim) in the rig folder name `pid` as
// the board's holder? A held lock whose record still names a process that
// is gone (the program that just ended) is `pid`'s too: the claim writes
// its record just after it takes the lock.
bool rig_names_holder(const fs::path& rig, pid_t pid) {
    const std::string number = std::to_string(pid);
    std::error_code error;
    for (fs::directory_iterator it(rig, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".claim" || !it->is_regular_file()) continue;
        if (it->file_size() > kClaimFileLimit + 1 || !claim_lock_held(it->path())) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string text;
        std::getline(in, text);
        if (text.rfind(number + " ", 0) == 0 || !record_names_running_process(text)) return true;
    }
    return false;
}

// One of the two programs: its run, its process, the rig as it ended.
struct Side {
    OpRun run;
    Child child;
    int start_ms = 0;
    std::vector<Flash> at_end;
    bool other_ended_before = false;  // the other program had ended when this one did
    bool other_held_board = false;    // the other program held the board when this one ended
};

bool other_holds_board(ServiceBench& bench, Side& other) {
    other.child.poll();
    return other.child.started() && !other.child.ended() && rig_names_holder(bench.rig_dir(), other.child.pid());
}

// The rig as `side` ended. The other program may take the board as soon as
// this one lets it go, and may let it go again, or end, while the flash is
// read: it counts as holding the board when it held it before or after that
// read, or ended during it.
void on_end(ServiceBench& bench, Side& side, Side& other) {
    other.child.poll();
    const bool running_before = other.child.started() && !other.child.ended();
    const bool held_before = other_holds_board(bench, other);
    for (int b = 0; b < bench.board_count(); ++b) side.at_end.push_back(bench.flash(b));
    const bool held_after = other_holds_board(bench, other);
    side.other_ended_before = other.child.ended() || !other.child.started();
    const bool ended_during_read = running_before && other.child.ended();
    side.other_held_board = held_before || held_after || ended_during_read;
}

void drive(ServiceBench& bench, const PairPlan& plan, std::array<Side, 2>& sides) {
    const Clock::time_point start = Clock::now();
    bool stop_done = false, resumed = false, kill_done = false;
    for (;;) {
        const int now = ms_since(start);
        for (Side& side : sides)
            if (!side.child.started() && now >= side.start_ms)
                side.child.start(bench.adapterctl(op_arguments(bench, side.run.op, side.run.board, side.run.port),
                                                  side.run.folder, side.run.tag));
        if (plan.kill_victim >= 0 && !kill_done) {
            Side& victim = sides[std::size_t(plan.kill_victim)];
            if (victim.child.started() && now >= victim.start_ms + plan.kill_at_ms) {
                victim.child.kill();
                kill_done = true;
            }
        }
        if (plan.stop_victim >= 0) {
            Side& victim = sides[std::size_t(plan.stop_victim)];
            if (!stop_done && victim.child.started() && now >= victim.start_ms + plan.stop_at_ms) {
                victim.child.stop();
                stop_done = true;
            } else if (stop_done && !resumed && now >= victim.start_ms + plan.stop_at_ms + plan.stop_for_ms) {
                victim.child.resume();
                resumed = true;
            }
        }
        bool running = false;
        for (std::size_t i = 0; i < sides.size(); ++i) {
            Side& side = sides[i];
            if (!side.child.started()) {
                running = true;
                continue;
            }
            if (side.child.ended()) continue;
            if (side.child.poll())
                on_end(bench, side, sides[1 - i]);
            else
                running = true;
        }
        if (!running) return;
        if (Clock::now() - start > kHangLimit) {
            for (Side& side : sides) side.child.kill();
            for (Side& side : sides) side.child.wait();
            return;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace

std::string describe(const PairPlan& plan, RigLayout layout) {
    std::string text = std::string(layout_name(layout)) + ": " + op_name(plan.first) + " on " +
                       std::to_string(plan.first_board) + "." + std::to_string(plan.first_port) + ", " +
                       op_name(plan.second) + " on " + std::to_string(plan.second_board) + "." +
                       std::to_string(plan.second_port) + " " + std::to_string(plan.second_offset_ms) + " ms later";
    const char* names[] = {"first", "second"};
    if (plan.kill_victim >= 0)
        text += ", kill " + std::string(names[plan.kill_victim]) + " at " + std::to_string(plan.kill_at_ms) + " ms";
    if (plan.stop_victim >= 0)
        text += ", stop " + std::string(names[plan.stop_victim]) + " at " + std::to_string(plan.stop_at_ms) +
                " ms for " + std::to_string(plan.stop_for_ms) + " ms";
    return text;
}

RunVerdict run_pair(ServiceBench& bench, const PairPlan& plan) {
    bench.reset();
    const fs::path folder = bench.folder(0);
    std::array<Side, 2> sides;
    sides[0].run = planned_run(plan.first, plan.first_board, plan.first_port, folder, "first");
    sides[1].run = planned_run(plan.second, plan.second_board, plan.second_port, folder, "second");
    sides[1].start_ms = plan.second_offset_ms;
    drive(bench, plan, sides);
    RunVerdict verdict;
    verdict.what = describe(plan, bench.layout());
    std::vector<OpRun> runs;
    for (Side& side : sides) {
        OpRun& run = side.run;
        if (!side.child.started()) {
            verdict.problems.push_back(std::string(op_name(run.op)) + " could not be started");
            continue;
        }
        run.status = side.child.status();
        run.killed = side.child.killed();
        run.text = bench.output_of(folder, run.tag);
        run.claims = claims_of(run.status, run.text);
        verdict.held += run.claims.board_held;
        if (!run.killed && run.status >= 0x100)
            verdict.problems.push_back(std::string(op_name(run.op)) + " died of signal " + std::to_string(run.status - 0x100));
        judge_claims(bench, run, side.at_end, side.other_ended_before, side.other_held_board, verdict);
        runs.push_back(run);
    }
    // The recovery goes in the order the programs ended.
    if (runs.size() == 2 && sides[1].child.ended_at() < sides[0].child.ended_at()) std::swap(runs[0], runs[1]);
    judge_and_recover(bench, runs, verdict);
    return verdict;
}

FigureTable run_concurrency(const ConcurrencyOptions& options, const fs::path& root) {
    FigureTable table;
    std::mt19937_64 random(options.seed);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto chance = [&](unsigned percent) { return unsigned(uniform(0, 99)) < percent; };
    for (RigLayout layout : options.layouts) {
        ServiceBench bench(root / layout_name(layout), layout);
        bench.set_claim_wait_ms(options.claim_wait_ms);
        const int other_board = bench.board_count() > 1 ? 1 : 0;
        for (std::size_t a = 0; a < kAllOps.size(); ++a) {
            for (std::size_t b = a; b < kAllOps.size(); ++b) {
                const std::string row = std::string(layout_name(layout)) + ": " + op_name(kAllOps[a]) + " + " +
                                        op_name(kAllOps[b]);
                if (options.progress) options.progress("concurrency " + row);
                for (std::size_t n = 0; n < options.runs_per_pair; ++n) {
                    PairPlan plan;
                    const bool swap = chance(50);
                    plan.first = kAllOps[swap ? b : a];
                    plan.second = kAllOps[swap ? a : b];
                    plan.first_port = uniform(0, 1);
                    plan.second_board = other_board;
                    plan.second_port = uniform(0, 1);
                    plan.second_offset_ms = uniform(0, options.max_offset_ms);
                    if (chance(options.kill_percent)) {
                        plan.kill_victim = uniform(0, 1);
                        plan.kill_at_ms = uniform(0, options.max_kill_ms);
                    }
                    if (chance(options.stop_percent)) {
                        plan.stop_victim = uniform(0, 1);
                        plan.stop_at_ms = uniform(0, options.max_kill_ms / 2);
                        plan.stop_for_ms = uniform(20, options.max_stop_ms);
                    }
                    table.add(row, run_pair(bench, plan));
                }
            }
        }
    }
    return table;
}

}  // namespace cv::reliability
