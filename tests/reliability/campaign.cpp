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
constexpr std::uint8_t kProtectBits = 0x1C;
constexpr std::uint8_t kTopSectorsProtected = 0x08;

bool whole_flash(FlowId flow) { return flow == FlowId::update_flash || flow == FlowId::restore_backup; }

std::vector<std::uint64_t> pick(std::vector<std::uint64_t> from, std::size_t count, std::mt19937_64& random) {
    if (from.size() <= count) return from;
    std::shuffle(from.begin(), from.end(), random);
    from.resize(count);
    return from;
}

std::string hex(unsigned value) {
    std::ostringstream text;
    text << "0x" << std::hex << std::uppercase << value;
    return text.str();
}

// What the flow left behind on the board, before the fault is taken away.
void check_board_state(Bench& bench, FaultKind fault, CaseResult& result) {
    cvsim::Board& board = bench.board();
    if (board.flash_lock.held_by_host) {
        result.problems.push_back("flash lock left held");
        board.flash_lock.release();  // so that the data checks see the data, not the lock
    }
    if (!board.all_cores_online()) result.problems.push_back("cores left offline");
    const unsigned status = board.flash().status();
    if (!fault_persists(fault) && (status & kProtectBits) != kTopSectorsProtected)
        result.problems.push_back("flash left unprotected (status " + hex(status) + ")");
}

void check_code(FlowId flow, const RunOutput& output, CaseResult& result) {
    if (!documented_code(flow, result.code))
        result.problems.push_back("undocumented result code " + std::to_string(result.code));
    // Some failures are silent by design (a lock refused during a check);
    // they are counted, not held against the flow.
    result.silent = result.code != 0 && output.out.empty() && output.err.empty();
}

}  // namespace

void check_board_data(Bench& bench, FlowId flow, CaseResult& result) {
    result.intact = bench.identity_on_board() && bench.digests_match();
    if (result.intact) return;
    if (result.code == 0) {
        const std::string damage = bench.identity_damage();
        result.problems.push_back("reported success with the board damaged" +
                                  (damage.empty() ? std::string(" (digests)") : ": " + damage));
    }
    bench.recover(flow, &result.recovery);
    const bool identity = bench.identity_on_board();
    result.recovered = identity && bench.flash_verifies();
    if (result.recovered) return;
    result.in_recovery_file = bench.identity_in_recovery_file();
    if (identity)
        result.problems.push_back("flash does not verify after the recovery");
    else if (!result.in_recovery_file) {
        result.lost = true;
        result.problems.push_back("board data lost: " + bench.identity_damage());
    }
}

std::vector<std::uint64_t> sample_positions(const std::vector<std::uint8_t>& commands, std::size_t budget,
                                            std::uint64_t seed) {
    const std::uint64_t n = commands.size();
    std::vector<std::uint64_t> all;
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
    for (std::uint64_t p = 2; p <= n; ++p)
        if (commands[p - 1] != commands[p - 2] && !chosen.contains(p)) changes.push_back(p);
    std::mt19937_64 random(seed);
    const std::size_t left = budget > chosen.size() ? budget - chosen.size() : 0;
    for (std::uint64_t p : pick(changes, left / 2, random)) chosen.insert(p);
    std::uniform_int_distribution<std::uint64_t> any(1, n);
    for (std::size_t tries = 0; chosen.size() < budget && tries < 4 * budget; ++tries) chosen.insert(any(random));
    return {chosen.begin(), chosen.end()};
}

CaseResult run_case(Bench& bench, FlowId flow, FaultKind fault, std::uint64_t position) {
    CaseResult result;
    result.flow = flow;
    result.fault = fault;
    result.position = position;
    bench.reset();
    bench.strike_at(position, plan_for(fault));
    RunOutput output;
    result.code = bench.run(flow, &output);
    bench.strike_at(0, {});
    check_code(flow, output, result);
    check_board_state(bench, fault, result);
    bench.rig().disarm();
    check_board_data(bench, flow, result);
    return result;
}

namespace {

void run_clean(Bench& bench, FlowId flow, Summary& summary, std::vector<std::uint8_t>& commands) {
    bench.reset();
    bench.strike_at(0, {});
    bench.record_commands(true);
    RunOutput output;
    const std::int32_t code = bench.run(flow, &output);
    bench.record_commands(false);
    commands = bench.commands();
    summary.clean_requests[flow] = commands.size();
    if (code != 0)
        summary.clean_run_problems.push_back(std::string(flow_name(flow)) + ": clean run gave " +
                                             std::to_string(code) + "\n" + output.err);
    else if (!bench.identity_on_board() || !bench.flash_verifies())
        summary.clean_run_problems.push_back(std::string(flow_name(flow)) + ": clean run damaged the board: " +
                                             bench.identity_damage());
}

void tally(const CaseResult& result, Summary& summary) {
    Cell& cell = summary.cells[{result.flow, result.fault}];
    ++cell.cases;
    ++cell.codes[result.code];
    cell.intact += result.intact;
    cell.recovered += result.recovered;
    cell.in_recovery_file += result.in_recovery_file;
    cell.silent += result.silent;
    summary.lost += result.lost;
    if (result.problems.empty()) return;
    ++cell.with_problems;
    summary.findings.push_back(result);
}

}  // namespace

Summary run_campaign(const CampaignOptions& options, const std::filesystem::path& root) {
    Summary summary;
    Bench bench(root);
    for (FlowId flow : options.flows) {
        std::vector<std::uint8_t> commands;
        run_clean(bench, flow, summary, commands);
        const std::size_t flow_budget = whole_flash(flow) ? options.whole_flash_positions : options.positions;
        for (FaultKind fault : options.faults) {
            const std::size_t budget =
                fault == FaultKind::stuck_busy ? std::min(flow_budget, options.stuck_busy_positions) : flow_budget;
            const std::uint64_t seed = options.seed * 1000003u + std::uint64_t(flow) * 101u + std::uint64_t(fault);
            const std::vector<std::uint64_t> positions = sample_positions(commands, budget, seed);
            if (options.progress)
                options.progress(std::string(flow_name(flow)) + " / " + fault_name(fault) + ": " +
                                 std::to_string(positions.size()) + " positions");
            for (std::uint64_t position : positions) {
                const auto start = std::chrono::steady_clock::now();
                const CaseResult result = run_case(bench, flow, fault, position);
                tally(result, summary);
                summary.cells[{flow, fault}].seconds +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        }
    }
    return summary;
}

void print_case(const CaseResult& result, std::ostream& out) {
    out << "  " << flow_name(result.flow) << " / " << fault_name(result.fault) << " at request " << result.position
        << ": code " << result.code;
    for (const std::string& problem : result.problems) out << "; " << problem;
    if (!result.recovery.empty()) out << " [" << result.recovery << "]";
    out << "\n";
}

void print_summary(const Summary& summary, std::ostream& out) {
    out << "Fault campaign\n";
    for (const auto& [flow, requests] : summary.clean_requests)
        out << "  " << std::left << std::setw(22) << flow_name(flow) << requests << " requests on a clean run\n";
    out << "\n" << std::left << std::setw(22) << "flow" << std::setw(20) << "fault" << std::right << std::setw(7)
        << "cases" << std::setw(8) << "intact" << std::setw(10) << "recovered" << std::setw(8) << "file"
        << std::setw(9) << "problems" << std::setw(8) << "silent" << std::setw(8) << "time/s" << "  result codes\n";
    std::uint64_t total = 0;
    for (const auto& [key, cell] : summary.cells) {
        total += cell.cases;
        out << std::left << std::setw(22) << flow_name(key.first) << std::setw(20) << fault_name(key.second)
            << std::right << std::setw(7) << cell.cases << std::setw(8) << cell.intact << std::setw(10)
            << cell.recovered << std::setw(8) << cell.in_recovery_file << std::setw(9) << cell.with_problems
            << std::setw(8) << cell.silent << std::setw(8) << std::fixed << std::setprecision(1) << cell.seconds
            << " ";
        for (const auto& [code, count] : cell.codes) out << " " << code << ":" << count;
        out << "\n";
    }
    out << "\ncases: " << total << ", board data lost: " << summary.lost << "\n";
    for (const std::string& problem : summary.clean_run_problems) out << "CLEAN RUN: " << problem << "\n";
    out << "findings: " << summary.findings.size() << "\n";
    for (const CaseResult& result : summary.findings) print_case(result, out);
}

}  // namespace cv::reliability
