#include "power_cut.h"

#include <iomanip>
#include <random>
#include <string>

#include "rig.h"
#include "sim_rig_file.h"
#include "spawned_program.h"

namespace cv::reliability {
namespace {

namespace fs = std::filesystem;

constexpr int kKilled = testsupport::kKilledByCut;
constexpr char kHelperName[] = "reliability_cut_helper";
constexpr char kFlashFileName[] = "board0.flash";

// A rig directory of the bench's board with its original flash.
bool make_template(const Bench& bench, const fs::path& directory) {
    cvsim::RigConfig config;
    config.boards.push_back(bench_board());
    config.boards.front().flash_file = kFlashFileName;
    std::string error;
    if (!cvsim::create_rig_directory(config, directory.string(), &error)) return false;
    std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig(directory.string(), &error);
    if (!rig) return false;
    rig->board_of_device(0)->load_flash_image(bench.original().data());
    return true;
}

// A clean run, recorded; its request count.
std::uint64_t clean_requests(Bench& bench, FlowId flow) {
    bench.reset();
    bench.strike_at(0, {});
    bench.record_commands(true);
    RunOutput ignored;
    bench.run(flow, &ignored);
    bench.record_commands(false);
    return bench.requests();
}

CaseResult cut_once(Bench& bench, const PowerCutOptions& options, const fs::path& root, FlowId flow,
                    std::uint64_t cut_at) {
    CaseResult result;
    result.flow = flow;
    result.position = cut_at;
    bench.reset();
    const fs::path rig_dir = root / "rig";
    fs::remove_all(rig_dir);
    fs::copy(root / "template", rig_dir, fs::copy_options::recursive);
    const int status = testsupport::run_program(options.helper,
                                   {flow_name(flow), rig_dir.string(), bench.work_dir().string(),
                                    bench.flow_argument(flow), std::to_string(cut_at)},
                                   root / "helper.txt");
    result.code = status;
    if (status != kKilled) result.problems.push_back("the helper was not cut (status " + std::to_string(status) + ")");
    std::string error;
    std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig(rig_dir.string(), &error);
    if (!rig) {
        result.problems.push_back("rig does not load after the cut: " + error);
        return result;
    }
    bench.use_rig(std::move(rig));
    check_board_data(bench, flow, result);
    return result;
}

}  // namespace

fs::path default_cut_helper() { return testsupport::program_directory() / kHelperName; }

std::vector<std::uint64_t> cut_points(std::uint64_t requests, std::size_t count, std::uint64_t seed) {
    std::vector<std::uint64_t> points;
    if (requests == 0 || count == 0) return points;
    std::mt19937_64 random(seed);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t first = 1 + requests * i / count;
        const std::uint64_t last = std::max(first, requests * (i + 1) / count);
        points.push_back(std::uniform_int_distribution<std::uint64_t>(first, last)(random));
    }
    return points;
}

std::vector<std::uint64_t> user_sector_cut_points(const std::vector<std::uint64_t>& erases, std::uint64_t requests) {
    std::vector<std::uint64_t> points;
    for (std::uint64_t erase : erases)
        for (std::uint64_t after : kUserSectorCutOffsets)
            if (erase + after <= requests) points.push_back(erase + after);
    return points;
}

PowerCutSummary run_power_cuts(const PowerCutOptions& options, const fs::path& root) {
    PowerCutSummary summary;
    Bench bench(root / "bench");
    if (!make_template(bench, root / "template")) return summary;
    for (FlowId flow : options.flows) {
        const std::uint64_t requests = clean_requests(bench, flow);
        summary.clean_requests[flow] = requests;
        CutTally& tally = summary.tallies[flow];
        const std::uint64_t seed = options.seed * 7919u + std::uint64_t(flow);
        std::vector<std::uint64_t> points = cut_points(requests, options.cuts_per_flow, seed);
        const std::vector<std::uint64_t> rewrite = user_sector_cut_points(bench.user_sector_erases(), requests);
        tally.in_user_sector_rewrite = rewrite.size();
        points.insert(points.end(), rewrite.begin(), rewrite.end());
        for (std::uint64_t cut_at : points) {
            CaseResult result = cut_once(bench, options, root, flow, cut_at);
            ++tally.tried;
            tally.untouched += result.intact;
            tally.recovered += result.recovered;
            if (result.problems.empty()) continue;
            summary.lost += result.lost;
            summary.findings.push_back(result);
        }
    }
    std::error_code ignored;
    fs::remove_all(root / "template", ignored);
    fs::remove_all(root / "rig", ignored);
    fs::remove(root / "helper.txt", ignored);
    return summary;
}

void print_power_cuts(const PowerCutSummary& summary, std::ostream& out) {
    out << "Power cuts\n" << std::left << std::setw(22) << "flow" << std::right << std::setw(10) << "requests"
        << std::setw(7) << "cuts" << std::setw(11) << "sector 62" << std::setw(11) << "untouched" << std::setw(11)
        << "recovered" << "\n";
    for (const auto& [flow, tally] : summary.tallies) {
        out << std::left << std::setw(22) << flow_name(flow) << std::right << std::setw(10)
            << summary.clean_requests.at(flow) << std::setw(7) << tally.tried << std::setw(11)
            << tally.in_user_sector_rewrite << std::setw(11) << tally.untouched << std::setw(11) << tally.recovered
            << "\n";
    }
    out << "power-cut findings: " << summary.findings.size() << "\n";
    for (const CaseResult& result : summary.findings) {
        out << "  " << flow_name(result.flow) << " cut before request " << result.position;
        for (const std::string& problem : result.problems) out << "; " << problem;
        if (!result.recovery.empty()) out << " [" << result.recovery << "]";
        out << "\n";
    }
}

}  // namespace cv::reliability
