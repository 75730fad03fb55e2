// The whole reliability campaign from the command line:
//
//   fault_campaign [--positions N] [--whole-flash-positions N]
//                  [--stuck-busy-positions N] [--adversarial-positions N]
//                  [--adversarial-whole-flash-positions N] [--cuts N]
//                  [--machine-cuts N] [--runs-per-pair N] [--sequence-runs N]
//                  [--seed S] [--flow NAME]... [--setup NAME]...
//                  [--part NAME]... [--work DIR] [--verbose]
//
// --part chooses what runs (default all): faults (every flow under every
// fault), cuts (power cuts of the program), machine-cuts (power cuts of the
// machine: writes not flushed are dropped), concurrency (two adapterctl
// programs at once), sequences (set-mac then a killed flow, clones, a
// journal older than an update, swapped MAC addresses).
// --verbose prints every fault case on standard error as it ends, with
// what the flow printed there.
// Prints the fault matrix, the power cuts, the process-level tables, every
// finding and the totals; exit status 1 when a case found a new problem,
// lost board data, left a board with another's identity or reported a
// success that was not true, 2 on a usage error.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

#include "campaign.h"
#include "chip_state_probe.h"
#include "concurrency.h"
#include "power_cut.h"
#include "sequences.h"
#include "totals.h"

namespace {

namespace fs = std::filesystem;
using namespace cv::reliability;

constexpr int kUsage = 2;
constexpr std::array kParts = {"faults", "cuts", "machine-cuts", "concurrency", "sequences"};

struct Arguments {
    CampaignOptions campaign;
    PowerCutOptions cuts;
    PowerCutOptions machine_cuts;
    ConcurrencyOptions concurrency;
    SequenceOptions sequences;
    std::set<std::string> parts;
    fs::path work = fs::temp_directory_path() / "cv_fault_campaign";
    bool runs(const char* part) const { return parts.empty() || parts.contains(part); }
};

template <class Item, class Names>
bool named(const char* name, const Names& all, const char* (*name_of)(Item), Item& found) {
    for (Item item : all)
        if (std::strcmp(name_of(item), name) == 0) {
            found = item;
            return true;
        }
    return false;
}

bool parse(int argc, char** argv, Arguments& args) {
    args.campaign.flows.clear();
    args.campaign.setups.clear();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--verbose") {
            args.campaign.on_case = [](const CaseResult& result) {
                print_case(result, std::cerr);
                std::cerr << result.errors;
            };
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (option == "--positions") {
            args.campaign.one_board.positions = std::strtoul(value, nullptr, 10);
        } else if (option == "--whole-flash-positions") {
            args.campaign.one_board.whole_flash_positions = std::strtoul(value, nullptr, 10);
        } else if (option == "--stuck-busy-positions") {
            args.campaign.one_board.stuck_busy_positions = std::strtoul(value, nullptr, 10);
        } else if (option == "--adversarial-positions") {
            args.campaign.adversarial.positions = std::strtoul(value, nullptr, 10);
        } else if (option == "--adversarial-whole-flash-positions") {
            args.campaign.adversarial.whole_flash_positions = std::strtoul(value, nullptr, 10);
        } else if (option == "--cuts") {
            args.cuts.cuts_per_flow = args.cuts.shared_folder_cuts_per_flow = std::strtoul(value, nullptr, 10);
        } else if (option == "--machine-cuts") {
            args.machine_cuts.cuts_per_flow = args.machine_cuts.shared_folder_cuts_per_flow =
                std::strtoul(value, nullptr, 10);
        } else if (option == "--runs-per-pair") {
            args.concurrency.runs_per_pair = std::strtoul(value, nullptr, 10);
        } else if (option == "--sequence-runs") {
            args.sequences.runs = std::strtoul(value, nullptr, 10);
        } else if (option == "--part") {
            if (std::find(kParts.begin(), kParts.end(), std::string(value)) == kParts.end()) return false;
            args.parts.insert(value);
        } else if (option == "--seed") {
            args.campaign.seed = args.cuts.seed = args.machine_cuts.seed = args.concurrency.seed = args.sequences.seed =
                std::strtoull(value, nullptr, 10);
        } else if (option == "--work") {
            args.work = fs::absolute(value);
        } else if (option == "--flow") {
            FlowId flow{};
            if (!named(value, kAllFlows, flow_name, flow)) return false;
            args.campaign.flows.push_back(flow);
        } else if (option == "--setup") {
            Setup setup{};
            if (!named(value, kAllSetups, setup_name, setup)) return false;
            args.campaign.setups.push_back(setup);
        } else {
            return false;
        }
    }
    if (args.campaign.flows.empty()) args.campaign.flows.assign(kAllFlows.begin(), kAllFlows.end());
    if (args.campaign.setups.empty()) args.campaign.setups.assign(kAllSetups.begin(), kAllSetups.end());
    args.cuts.flows = args.campaign.flows;
    args.cuts.setups.clear();
    for (Setup setup : kCutSetups)
        for (Setup chosen : args.campaign.setups)
            if (chosen == setup) args.cuts.setups.push_back(setup);
    args.machine_cuts.flows = args.cuts.flows;
    args.machine_cuts.setups = args.cuts.setups;
    args.machine_cuts.machine = true;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!parse(argc, argv, args)) {
        std::cerr << "usage: fault_campaign [--positions N] [--whole-flash-positions N] [--stuck-busy-positions N]"
                     " [--adversarial-positions N] [--adversarial-whole-flash-positions N] [--cuts N]"
                     " [--machine-cuts N] [--runs-per-pair N] [--sequence-runs N] [--seed S]"
                     " [--flow NAME]... [--setup 'one board'|'shared folder'|'unwritable folder']..."
                     " [--part faults|cuts|machine-cuts|concurrency|sequences]... [--work DIR] [--verbose]\n";
        return kUsage;
    }
    const auto progress = [](const std::string& line) { std::cerr << line << "\n"; };
    args.cuts.helper = args.machine_cuts.helper = args.sequences.cut_helper = default_cut_helper();
    args.cuts.state_reader = args.machine_cuts.state_reader = default_state_reader();
    args.campaign.progress = args.concurrency.progress = args.sequences.progress = progress;
    const auto start = std::chrono::steady_clock::now();

    Summary summary;
    if (args.runs("faults")) {
        summary = run_campaign(args.campaign, args.work / "faults");
        print_summary(summary, std::cout);
        std::cout << "\n";
    }
    PowerCutSummary cuts, machine_cuts;
    if (args.runs("cuts") && !args.cuts.setups.empty() && args.cuts.cuts_per_flow > 0) {
        cuts = run_power_cuts(args.cuts, args.work / "cuts");
        print_power_cuts(cuts, std::cout);
        std::cout << "\n";
    }
    if (args.runs("machine-cuts") && !args.machine_cuts.setups.empty() && args.machine_cuts.cuts_per_flow > 0) {
        machine_cuts = run_power_cuts(args.machine_cuts, args.work / "machine_cuts");
        print_power_cuts(machine_cuts, std::cout, true);
        std::cout << "\n";
    }
    FigureTable concurrency, sequences;
    if (args.runs("concurrency") && args.concurrency.runs_per_pair > 0) {
        concurrency = run_concurrency(args.concurrency, args.work / "concurrency");
        print_figures("Two programs at once", concurrency, std::cout);
        std::cout << "\n";
    }
    if (args.runs("sequences") && args.sequences.runs > 0) {
        sequences = run_sequences(args.sequences, args.work / "sequences");
        print_figures("Sequences", sequences, std::cout);
        std::cout << "\n";
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Totals totals = totals_of(summary, cuts, machine_cuts, {&concurrency, &sequences});
    print_totals(totals, seconds, std::cout);
    std::error_code ignored;
    fs::remove_all(args.work, ignored);
    const bool clean = summary.clean_run_problems.empty() && totals.findings == 0 && totals.lost == 0 &&
                       totals.moved == 0 && totals.false_successes == 0;
    return clean ? 0 : 1;
}
