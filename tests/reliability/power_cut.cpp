/*
 * Runs the power-cut campaign. For each setup it builds a template rig directory, then records a
 * clean run of each flow to learn its request count and its sector 62 erases. For each cut point
 * it copies the template, runs the helper until it is killed before that request, and then acts as
 * the next program. In machine mode it first drops unflushed writes and power-cycles the boards;
 * it then tries recovery, power-cycles and retries once if that fails, and has a fresh process
 * read the chip state. Each CaseResult feeds the per-(setup, flow) tallies and the findings that
 * print_power_cuts prints.
 */
#include "power_cut.h"

#include <algorithm>
#include <iomanip>
#include <random>
#include <string>

#include <cstdlib>

#include "chip_state_probe.h"
#include "fsync_trace.h"
#include "rig.h"
#include "sim_rig_file.h"
#include "spawned_program.h"

namespace cv::reliability {
namespace {

namespace fs = std::filesystem;

// The helper must end with this status to show the cut happened; any other status is recorded as a
// problem.
constexpr int kKilled = testsupport::kKilledByCut;
constexpr char kHelperName[] = "reliability_cut_helper";
constexpr char kTraceName[] = "fsync_trace.txt";

fs::path template_dir(const fs::path& root, Setup setup) {
    // One template per setup, named by the setup's integer value, so setups never overwrite each
    // other's template.
    return root / ("template_" + std::to_string(int(setup)));
}

// A rig directory of the setup's boards with their original flashes.
bool make_template(const Bench& bench, Setup setup, const fs::path& directory) {
    std::string error;
    // Any failure returns false, and run_power_cuts then stops and returns the summary gathered so
    // far.
    if (!cvsim::create_rig_directory(bench.rig_config(setup), directory.string(), &error)) return false;
    std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig(directory.string(), &error);
    if (!rig) return false;
    bench.load_original_flashes(*rig, setup);
    return true;
}

// A clean run, recorded; its request count.
std::uint64_t clean_requests(Bench& bench, Setup setup, FlowId flow) {
    // The request count returned here and the sector 62 erase positions that run_power_cuts reads
    // right after both come from this recorded run, so no other run may come between them.
    bench.reset(setup);
    bench.strike_at(0, {});
    bench.record_commands(true);
    bench.run(flow, nullptr);
    bench.record_commands(false);
    return bench.requests();
}

bool data_intact(Bench& bench) { return bench.identity_on_board() && bench.digests_match(); }

// The suite's recovery after the cut: a board whose data survived gets the
// flow run again (the engineer does not know that it survived), another
// the flow's own recovery.
void recovery_step(Bench& bench, FlowId flow, std::string& how) {
    // A board that survived is run again and the exit value goes into the recovery text; otherwise
    // the flow's recovery writes its own account of the step.
    if (data_intact(bench)) {
        how += "run again: " + std::to_string(bench.run(flow, nullptr));
    } else {
        std::string step;
        bench.recover(flow, &step);
        how += step;
    }
}

// In the shared folder the engineer first tries from another folder, which
// holds the other board's journals and old ones of this board but not the
// journal of the run that was cut: nothing there may become this board's.
// Then from the flow's own folder. True when the board is back and settled.
bool bring_back(Bench& bench, FlowId flow, bool elsewhere_first, CaseResult& result) {
    // Only in the shared folder: the try from the foreign folder must leave the identity where it
    // was, which identity_moved checks before the return to the work folder.
    if (elsewhere_first && bench.setup() == Setup::shared_folder) {
        bench.enter_foreign_folder();
        result.recovery += "elsewhere ";
        recovery_step(bench, flow, result.recovery);
        result.recovery += "; ";
        const std::string moved = bench.identity_moved();
        if (!moved.empty()) result.problems.push_back("identity moved by a recovery in another folder: " + moved);
        bench.return_to_work_folder();
    }
    recovery_step(bench, flow, result.recovery);
    // The board counts as back only with all three: identity on the board, no unsettled chip
    // state, and a flash that verifies.
    return bench.identity_on_board() && bench.unsettled_chip_state().empty() && bench.flash_verifies();
}

CaseResult cut_once(Bench& bench, const PowerCutOptions& options, const fs::path& root, Setup setup, FlowId flow,
                    std::uint64_t cut_at) {
    CaseResult result;
    result.setup = setup;
    result.flow = flow;
    result.position = cut_at;
    bench.reset(setup);
    const fs::path rig_dir = root / "rig";
    // Every case starts from a fresh copy of the template, so flash files left by an earlier cut
    // never carry over.
    fs::remove_all(rig_dir);
    fs::copy(template_dir(root, setup), rig_dir, fs::copy_options::recursive);
    const fs::path trace = root / kTraceName;
    // A trace left from an earlier case would make that run's writes look flushed.
    fs::remove(trace);
    // The snapshot must be taken before the helper runs; outside machine mode it stays empty and
    // is not used.
    const FolderSnapshot before = options.machine ? snapshot_folder(bench.work_dir()) : FolderSnapshot{};
    // The variable is set in this process's environment for the helper to inherit, and unset right
    // after so that later runs from here, the recovery included, write no trace.
    if (options.machine) setenv(kFsyncTraceVariable, trace.c_str(), 1);
    const int status = testsupport::run_program(
        options.helper,
        {flow_name(flow), rig_dir.string(), bench.work_dir().string(), bench.flow_argument(flow),
         std::to_string(cut_at), std::to_string(bench.target())},
        root / "helper.txt");
    unsetenv(kFsyncTraceVariable);
    result.code = status;
    if (status != kKilled) result.problems.push_back("the helper was not cut (status " + std::to_string(status) + ")");
    if (options.machine) {
        // Relative trace paths are resolved against the work folder.
        const std::string dropped =
            describe(drop_unsynced_writes(bench.work_dir(), before, read_fsync_trace(trace, bench.work_dir())));
        if (!dropped.empty()) result.recovery += "disk lost: " + dropped + "; ";
    }
    std::string error;
    std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig(rig_dir.string(), &error);
    // A rig that cannot load ends the case here with only this problem; no recovery is tried.
    if (!rig) {
        result.problems.push_back("rig does not load after the cut: " + error);
        return result;
    }
    // In machine mode the boards lose power along with the machine, before any recovery.
    if (options.machine) rig->power_cycle_all_boards();
    bench.use_rig(std::move(rig));
    // This is measured before any recovery touches the board, so intact means the cut itself left
    // the data whole.
    result.intact = data_intact(bench);
    bool back = bring_back(bench, flow, options.recover_elsewhere_first, result);
    // There is one power cycle and one more try; power_cycled is set only when that second try
    // brings the board back.
    if (!back) {
        result.recovery += "; power cycle; ";
        bench.rig().power_cycle_all_boards();
        back = bring_back(bench, flow, options.recover_elsewhere_first, result);
        result.power_cycled = back;
    }
    result.back = back;
    // A board that was intact before recovery counts as untouched, not as recovered, even though
    // bring_back ran.
    result.recovered = back && !result.intact;
    if (!back) {
        result.in_recovery_file = bench.identity_in_recovery_file();
        // The data counts as lost only when the identity is on neither the board nor a recovery
        // file; otherwise the case reads "not brought back".
        result.lost = !bench.identity_on_board() && !result.in_recovery_file;
        result.problems.push_back(result.lost ? "board data lost: " + bench.identity_damage()
                                              : "not brought back: " + bench.identity_damage());
    }
    check_every_board(bench, result);
    // The state reader program reads the chip state in its own process; any text it returns is
    // recorded as a problem and marks the case unsettled.
    const std::string fresh = unsettled_in_fresh_process(options.state_reader, rig_dir, root / "state.txt");
    result.settled = fresh.empty();
    if (!fresh.empty()) result.problems.push_back("read by a fresh process: " + fresh);
    return result;
}

std::vector<std::uint64_t> user_sector_cut_points(const std::vector<std::uint64_t>& erases, std::size_t limit,
                                                  std::uint64_t requests) {
    std::vector<std::uint64_t> points;
    // For example, with erases at 100 and 2000 and 2500 requests, 101, 400, 1600, 2001 and 2300
    // are kept, while 3500, past the end of the run, is dropped. Only the first `limit` erases get
    // points.
    for (std::size_t e = 0; e < erases.size() && e < limit; ++e)
        for (std::uint64_t after : kUserSectorCutOffsets)
            if (erases[e] + after <= requests) points.push_back(erases[e] + after);
    return points;
}

void tally(const CaseResult& result, CutTally& tally, PowerCutSummary& summary) {
    // The booleans add as 0 or 1. lost and moved are counted over the whole summary rather than
    // per flow, and only cases with problems are kept as findings.
    ++tally.tried;
    tally.untouched += result.intact;
    tally.recovered += result.recovered;
    tally.power_cycled += result.power_cycled;
    tally.not_back += !result.back;
    tally.settled += result.settled;
    summary.lost += result.lost;
    summary.moved += !result.moved.empty();
    if (!result.problems.empty()) summary.findings.push_back(result);
}

}  // namespace

fs::path default_cut_helper() { return testsupport::program_directory() / kHelperName; }

std::vector<std::uint64_t> cut_points(std::uint64_t requests, std::size_t count, std::uint64_t seed) {
    std::vector<std::uint64_t> points;
    // Zero requests or a zero count gives no points.
    if (requests == 0 || count == 0) return points;
    std::mt19937_64 random(seed);
    for (std::size_t i = 0; i < count; ++i) {
        // Stretch i runs from 1 + requests*i/count to requests*(i+1)/count, e.g. 100 requests and
        // a count of 3 give 1..33, 34..66 and 67..100. When there are more points than requests,
        // max pins an empty stretch to first, so points can repeat: 2 requests and a count of 4
        // give 1, 1, 2, 2.
        const std::uint64_t first = 1 + requests * i / count;
        const std::uint64_t last = std::max(first, requests * (i + 1) / count);
        points.push_back(std::uniform_int_distribution<std::uint64_t>(first, last)(random));
    }
    return points;
}

PowerCutSummary run_power_cuts(const PowerCutOptions& options, const fs::path& root) {
    PowerCutSummary summary;
    Bench bench(root / "bench");
    for (Setup setup : options.setups) {
        // A template that cannot be made ends the whole campaign with what was gathered so far,
        // and the cleanup below is skipped.
        if (!make_template(bench, setup, template_dir(root, setup))) return summary;
        for (FlowId flow : options.flows) {
            const std::uint64_t requests = clean_requests(bench, setup, flow);
            summary.clean_requests[{setup, flow}] = requests;
            CutTally& cut_tally = summary.tallies[{setup, flow}];
            // Mixing the campaign seed with flow and setup gives each pair its own draws: seed 1
            // with set_mac (2) gives 7921 plus 31 times the setup's value.
            const std::uint64_t seed = options.seed * 7919u + std::uint64_t(flow) + 31u * std::uint64_t(setup);
            const std::size_t seeded =
                setup == Setup::shared_folder ? options.shared_folder_cuts_per_flow : options.cuts_per_flow;
            std::vector<std::uint64_t> points = cut_points(requests, seeded, seed);
            const std::vector<std::uint64_t> rewrite =
                user_sector_cut_points(bench.user_sector_erases(), options.user_sector_erases, requests);
            // This counts only the fixed sector 62 points; tried later counts them together with
            // the seeded ones.
            cut_tally.in_user_sector_rewrite = rewrite.size();
            points.insert(points.end(), rewrite.begin(), rewrite.end());
            for (std::uint64_t cut_at : points) tally(cut_once(bench, options, root, setup, flow, cut_at), cut_tally, summary);
        }
    }
    // Cleanup errors are ignored, so a file that is already gone does not end the campaign.
    std::error_code ignored;
    for (Setup setup : options.setups) fs::remove_all(template_dir(root, setup), ignored);
    fs::remove_all(root / "rig", ignored);
    fs::remove(root / "helper.txt", ignored);
    fs::remove(root / "state.txt", ignored);
    fs::remove(root / kTraceName, ignored);
    return summary;
}

void print_power_cuts(const PowerCutSummary& summary, std::ostream& out, bool machine) {
    out << (machine ? "Power cuts of the machine (writes not flushed dropped, boards power-cycled)\n"
                    : "Power cuts of the host program (chip state kept)\n")
        << std::left << std::setw(15) << "setup" << std::setw(22) << "flow" << std::right << std::setw(10)
        << "requests" << std::setw(7) << "cuts" << std::setw(11) << "sector 62" << std::setw(11) << "untouched"
        << std::setw(11) << "recovered" << std::setw(13) << "power cycle" << std::setw(9) << "settled" << "\n";
    // clean_requests.at(key) finds every key, since run_power_cuts fills clean_requests and
    // tallies for the same keys together.
    for (const auto& [key, tally] : summary.tallies) {
        out << std::left << std::setw(15) << setup_name(key.first) << std::setw(22) << flow_name(key.second)
            << std::right << std::setw(10) << summary.clean_requests.at(key) << std::setw(7) << tally.tried
            << std::setw(11) << tally.in_user_sector_rewrite << std::setw(11) << tally.untouched << std::setw(11)
            << tally.recovered << std::setw(13) << tally.power_cycled << std::setw(9) << tally.settled << "\n";
    }
    out << (machine ? "machine power-cut findings: " : "power-cut findings: ") << summary.findings.size() << "\n";
    // Each finding prints its problems after the cut position, then the recovery account in
    // brackets.
    for (const CaseResult& result : summary.findings) {
        out << "  " << setup_name(result.setup) << " / " << flow_name(result.flow) << " cut before request "
            << result.position;
        for (const std::string& problem : result.problems) out << "; " << problem;
        if (!result.recovery.empty()) out << " [" << result.recovery << "]";
        out << "\n";
    }
}

}  // namespace cv::reliability
