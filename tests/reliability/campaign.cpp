/*
 * Runs the fault campaign over setups, flows and faults. For each setup and flow, run_clean
 * records the request commands of an unfaulted run, and sample_positions turns them into
 * positions. run_case then resets the bench and arms the fault before each position, runs the flow
 * and checks four things in order: the result code, the chip state left behind (while the fault is
 * still armed), the board data with its recovery, and every board. tally folds each case into a
 * Cell keyed by setup, flow and fault, and print_summary prints the cells and the cases that had
 * problems.
 */
#include "campaign.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <random>
#include <set>
#include <sstream>

namespace cv::reliability {
namespace {

// Positions at each end of a run that are always tried: the lock, the
// unprotect and the first erase at the start, the digest refresh, the
// re-protect and the release at the end.
constexpr std::uint64_t kEdgePositions = 24;
// The flash status masked with kProtectBits must equal kTopSectorsProtected for the flash to count
// as protected; chip_state_probe.cpp tests the same pair.
constexpr std::uint8_t kProtectBits = 0x1C;
constexpr std::uint8_t kTopSectorsProtected = 0x08;
// A result code that, in the unwritable-folder setup, is accepted as stopping for a file, as long
// as the flash was left untouched.
constexpr std::int32_t kFileError = 16;

// These flows use the whole_flash_positions budget instead of positions.
bool whole_flash(FlowId flow) { return flow == FlowId::update_flash || flow == FlowId::restore_backup; }

// Returns `from` unchanged when it has no more than `count` entries; otherwise it takes the first
// `count` after a shuffle, which advances `random` and so affects every later draw.
std::vector<std::uint64_t> pick(std::vector<std::uint64_t> from, std::size_t count, std::mt19937_64& random) {
    if (from.size() <= count) return from;
    std::shuffle(from.begin(), from.end(), random);
    from.resize(count);
    return from;
}

// For example, 26 gives "0x1A".
std::string hex(unsigned value) {
    std::ostringstream text;
    text << "0x" << std::hex << std::uppercase << value;
    return text.str();
}

// What the flow left behind on the board, before the fault is taken away.
void check_board_state(Bench& bench, FaultKind fault, CaseResult& result) {
    cvsim::Board& board = bench.board();
    if (board.flash_lock.held_by_host) {
        // A release the driver refused leaves the lock held whatever the
        // flow does; the next program's read_flash clears it.
        if (fault == FaultKind::driver_status && bench.struck_the_lock_release()) bench.clear_lock_left_behind();
        // Checked again because the clear above may have released it.
        if (board.flash_lock.held_by_host) {
            result.problems.push_back("flash lock left held");
            board.flash_lock.release();  // so that the data checks see the data, not the lock
        }
    }
    if (!board.all_cores_online()) result.problems.push_back("cores left offline");
    const unsigned status = board.flash().status();
    // For a fault that fault_persists reports, the protection bits are not checked here.
    if (!fault_persists(fault) && (status & kProtectBits) != kTopSectorsProtected)
        result.problems.push_back("flash left unprotected (status " + hex(status) + ")");
}

void check_code(Bench& bench, FlowId flow, const RunOutput& output, CaseResult& result) {
    if (!documented_code(flow, result.code))
        result.problems.push_back("undocumented result code " + std::to_string(result.code));
    // Some failures are silent by design (a lock refused during a check);
    // they are counted, not held against the flow.
    result.silent = result.code != 0 && output.out.empty() && output.err.empty();
    // A folder that cannot take a file stops a flow before the flash changes.
    if (bench.setup() == Setup::unwritable_folder && result.code == kFileError && !bench.flash_untouched())
        result.problems.push_back("stopped for a file after changing the flash");
}

}  // namespace

void check_board_data(Bench& bench, FlowId flow, CaseResult& result) {
    // "Intact" means identity and digests are right with no recovery; `back` follows it until a
    // recovery runs.
    result.intact = bench.identity_on_board() && bench.digests_match();
    result.back = result.intact;
    if (result.intact) {
        // The data is fine but the chip is not settled: the operator runs the flow again.
        if (bench.unsettled_chip_state().empty()) return;
        // The recovery text records the code of the second run. A second run that damages the
        // identity adds a problem, but `intact` and `back` stay true.
        result.recovery = "run again: " + std::to_string(bench.run(flow, nullptr));
        if (!bench.identity_on_board()) result.problems.push_back("running the flow again damaged the board: " + bench.identity_damage());
        return;
    }
    if (result.code == 0) {
        // An empty damage text means the identity matched, so only the digests were wrong.
        const std::string damage = bench.identity_damage();
        result.problems.push_back("reported success with the board damaged" +
                                  (damage.empty() ? std::string(" (digests)") : ": " + damage));
    }
    // recover writes what it did into result.recovery.
    bench.recover(flow, &result.recovery);
    const bool identity = bench.identity_on_board();
    // After a recovery, the whole flash must verify, not just the digests compared above.
    result.recovered = identity && bench.flash_verifies();
    result.back = result.recovered;
    if (result.recovered) return;
    result.in_recovery_file = bench.identity_in_recovery_file();
    // When the identity is gone but a recovery file holds it, no problem is pushed; the case is
    // counted under in_recovery_file. It is marked lost only when neither holds the data.
    if (identity)
        result.problems.push_back("flash does not verify after the recovery");
    else if (!result.in_recovery_file) {
        result.lost = true;
        result.problems.push_back("board data lost: " + bench.identity_damage());
    }
}

void check_every_board(Bench& bench, CaseResult& result) {
    result.moved = bench.identity_moved();
    if (!result.moved.empty()) result.problems.push_back("identity moved: " + result.moved);
    for (const std::string& damage : {bench.other_board_damage(), bench.other_journals_damage()})
        if (!damage.empty()) result.problems.push_back(damage);
    const std::string state = bench.unsettled_chip_state();
    if (!state.empty()) result.problems.push_back("after the recovery: " + state);
}

// Positions are 1-based; position p is the p-th request of the clean run.
std::vector<std::uint64_t> sample_positions(const std::vector<std::uint8_t>& commands, std::size_t budget,
                                            std::uint64_t seed) {
    const std::uint64_t n = commands.size();
    std::vector<std::uint64_t> all;
    // Also covers an empty command list, which yields no positions.
    if (n <= budget) {
        for (std::uint64_t p = 1; p <= n; ++p) all.push_back(p);
        return all;
    }
    // A quarter of the budget at each end, at most kEdgePositions.
    const std::uint64_t edge = std::min<std::uint64_t>(kEdgePositions, budget / 4);
    std::set<std::uint64_t> chosen;
    for (std::uint64_t p = 1; p <= edge; ++p) chosen.insert(p);
    for (std::uint64_t p = n - edge + 1; p <= n; ++p) chosen.insert(p);
    std::vector<std::uint64_t> changes;
    // Position p is a change when its command differs from the one just before it.
    for (std::uint64_t p = 2; p <= n; ++p)
        if (commands[p - 1] != commands[p - 2] && !chosen.contains(p)) changes.push_back(p);
    std::mt19937_64 random(seed);
    const std::size_t left = budget > chosen.size() ? budget - chosen.size() : 0;
    for (std::uint64_t p : pick(changes, left / 2, random)) chosen.insert(p);
    std::uniform_int_distribution<std::uint64_t> any(1, n);
    // Random draws can repeat, so after 4 * budget tries the result may hold fewer than `budget`
    // positions.
    for (std::size_t tries = 0; chosen.size() < budget && tries < 4 * budget; ++tries) chosen.insert(any(random));
    // The set returns the positions sorted ascending.
    return {chosen.begin(), chosen.end()};
}

CaseResult run_case(Bench& bench, Setup setup, FlowId flow, FaultKind fault, std::uint64_t position) {
    CaseResult result;
    result.setup = setup;
    result.flow = flow;
    result.fault = fault;
    result.position = position;
    // Reset comes before arming, so each case starts from the setup's fresh state.
    bench.reset(setup);
    bench.strike_at(position, plan_for(fault));
    RunOutput output;
    result.code = bench.run(flow, &output);
    result.errors = output.err;
    // Position 0 with an empty plan means no strike, so the checks' own requests are not struck.
    bench.strike_at(0, {});
    check_code(bench, flow, output, result);
    check_board_state(bench, fault, result);
    // Disarming the rig comes after check_board_state and before the data checks, so recovery and
    // the later reads see the board without the fault.
    bench.rig().disarm();
    check_board_data(bench, flow, result);
    check_every_board(bench, result);
    return result;
}

namespace {

// Records the commands that the positions are sampled from. A failed or damaging clean run is
// reported, but the faulted cases still run on whatever commands it recorded.
void run_clean(Bench& bench, Setup setup, FlowId flow, Summary& summary, std::vector<std::uint8_t>& commands) {
    bench.reset(setup);
    bench.strike_at(0, {});
    bench.record_commands(true);
    RunOutput output;
    const std::int32_t code = bench.run(flow, &output);
    bench.record_commands(false);
    commands = bench.commands();
    summary.clean_requests[{setup, flow}] = commands.size();
    const std::string name = std::string(setup_name(setup)) + " / " + flow_name(flow);
    const bool stopped_for_a_file = setup == Setup::unwritable_folder && code == kFileError;
    // A stop for a file in the unwritable-folder setup is not a failure; such a run must instead
    // leave the flash untouched, and any other successful run must leave the identity and a
    // verifying flash.
    if (code != 0 && !stopped_for_a_file)
        summary.clean_run_problems.push_back(name + ": clean run gave " + std::to_string(code) + "\n" + output.err);
    else if (stopped_for_a_file ? !bench.flash_untouched() : !bench.identity_on_board() || !bench.flash_verifies())
        summary.clean_run_problems.push_back(name + ": clean run damaged the board: " + bench.identity_damage());
    // A scratch result used only to collect check_every_board's problems.
    CaseResult checks;
    check_every_board(bench, checks);
    for (const std::string& problem : checks.problems) summary.clean_run_problems.push_back(name + ": " + problem);
}

void tally(const CaseResult& result, Summary& summary) {
    // operator[] creates the cell on its first case.
    Cell& cell = summary.cells[{result.setup, result.flow, result.fault}];
    ++cell.cases;
    ++cell.codes[result.code];
    // Each flag adds 0 or 1.
    cell.intact += result.intact;
    cell.recovered += result.recovered;
    cell.in_recovery_file += result.in_recovery_file;
    cell.silent += result.silent;
    summary.lost += result.lost;
    summary.moved += !result.moved.empty();
    if (result.problems.empty()) return;
    ++cell.with_problems;
    // Only cases with problems are kept, as whole copies.
    summary.findings.push_back(result);
}

std::size_t budget_for(const CampaignOptions& options, Setup setup, FlowId flow, FaultKind fault) {
    const bool adversarial = setup != Setup::one_board;
    const auto& chosen = options.adversarial_faults;
    // In an adversarial setup, a fault not in adversarial_faults gets budget 0, and
    // sample_positions then returns no positions.
    if (adversarial && std::find(chosen.begin(), chosen.end(), fault) == chosen.end()) return 0;
    const Budget& budget = adversarial ? options.adversarial : options.one_board;
    const std::size_t flow_budget = whole_flash(flow) ? budget.whole_flash_positions : budget.positions;
    // stuck_busy is capped at stuck_busy_positions, whichever flow it is.
    return fault == FaultKind::stuck_busy ? std::min(flow_budget, budget.stuck_busy_positions) : flow_budget;
}

}  // namespace

Summary run_campaign(const CampaignOptions& options, const std::filesystem::path& root) {
    Summary summary;
    Bench bench(root);
    for (Setup setup : options.setups) {
        for (FlowId flow : options.flows) {
            std::vector<std::uint8_t> commands;
            run_clean(bench, setup, flow, summary, commands);
            for (FaultKind fault : options.faults) {
                // Mixes the option seed with setup, flow and fault. The same options and the same
                // clean-run commands therefore sample the same positions again.
                const std::uint64_t seed = options.seed * 1000003u + std::uint64_t(flow) * 101u +
                                           std::uint64_t(fault) + std::uint64_t(setup) * 7u;
                const std::vector<std::uint64_t> positions =
                    sample_positions(commands, budget_for(options, setup, flow, fault), seed);
                if (options.progress)
                    options.progress(std::string(setup_name(setup)) + " / " + flow_name(flow) + " / " +
                                     fault_name(fault) + ": " + std::to_string(positions.size()) + " positions");
                for (std::uint64_t position : positions) {
                    // The time covers run_case, on_case and the tally.
                    const auto start = std::chrono::steady_clock::now();
                    const CaseResult result = run_case(bench, setup, flow, fault, position);
                    if (options.on_case) options.on_case(result);
                    tally(result, summary);
                    summary.cells[{setup, flow, fault}].seconds +=
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                }
            }
        }
    }
    return summary;
}

void print_case(const CaseResult& result, std::ostream& out) {
    out << "  " << setup_name(result.setup) << " / " << flow_name(result.flow) << " / " << fault_name(result.fault)
        << " at request " << result.position << ": code " << result.code;
    for (const std::string& problem : result.problems) out << "; " << problem;
    if (!result.recovery.empty()) out << " [" << result.recovery << "]";
    out << "\n";
}

void print_summary(const Summary& summary, std::ostream& out) {
    out << "Fault campaign\n";
    for (const auto& [key, requests] : summary.clean_requests)
        out << "  " << std::left << std::setw(19) << setup_name(key.first) << std::setw(22) << flow_name(key.second)
            << requests << " requests on a clean run\n";
    out << "\n" << std::left << std::setw(19) << "setup" << std::setw(22) << "flow" << std::setw(20) << "fault"
        << std::right << std::setw(7) << "cases" << std::setw(8) << "intact" << std::setw(10) << "recovered"
        << std::setw(8) << "file" << std::setw(9) << "problems" << std::setw(8) << "silent" << std::setw(8)
        << "time/s" << "  result codes\n";
    std::uint64_t total = 0;
    // Cells print in the map's key order (setup, flow, fault). std::fixed and setprecision stay
    // set on `out` after this loop.
    for (const auto& [key, cell] : summary.cells) {
        total += cell.cases;
        out << std::left << std::setw(19) << setup_name(std::get<0>(key)) << std::setw(22) << flow_name(std::get<1>(key))
            << std::setw(20) << fault_name(std::get<2>(key)) << std::right << std::setw(7) << cell.cases
            << std::setw(8) << cell.intact << std::setw(10) << cell.recovered << std::setw(8) << cell.in_recovery_file
            << std::setw(9) << cell.with_problems << std::setw(8) << cell.silent << std::setw(8) << std::fixed
            << std::setprecision(1) << cell.seconds << " ";
        for (const auto& [code, count] : cell.codes) out << " " << code << ":" << count;
        out << "\n";
    }
    out << "\ncases: " << total << ", board data lost: " << summary.lost << ", identity moved: " << summary.moved
        << "\n";
    for (const std::string& problem : summary.clean_run_problems) out << "CLEAN RUN: " << problem << "\n";
    out << "findings: " << summary.findings.size() << "\n";
    for (const CaseResult& result : summary.findings) print_case(result, out);
}

}  // namespace cv::reliability
