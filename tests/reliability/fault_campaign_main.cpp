// The whole reliability campaign from the command line:
//
//   fault_campaign [--positions N] [--whole-flash-positions N]
//                  [--stuck-busy-positions N] [--adversarial-positions N]
//                  [--adversarial-whole-flash-positions N] [--cuts N]
//                  [--seed S] [--flow NAME]... [--setup NAME]... [--work DIR]
//                  [--verbose]
//
// --verbose prints every fault case on standard error as it ends, with
// what the flow printed there.
// Prints the fault matrix, the power cuts, every finding and the totals;
// exit status 1 when a case found a new problem, lost board data or left a
// board with another's identity, 2 on a usage error.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "campaign.h"
#include "chip_state_probe.h"
#include "power_cut.h"
#include "totals.h"

namespace {

namespace fs = std::filesystem;
using namespace cv::reliability;

constexpr int kUsage = 2;

struct Arguments {
    CampaignOptions campaign;
    PowerCutOptions cuts;
    fs::path work = fs::temp_directory_path() / "cv_fault_campaign";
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
        } else if (option == "--seed") {
            args.campaign.seed = args.cuts.seed = std::strtoull(value, nullptr, 10);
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
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!parse(argc, argv, args)) {
        std::cerr << "usage: fault_campaign [--positions N] [--whole-flash-positions N] [--stuck-busy-positions N]"
                     " [--adversarial-positions N] [--adversarial-whole-flash-positions N] [--cuts N] [--seed S]"
                     " [--flow NAME]... [--setup 'one board'|'shared folder'|'unwritable folder']... [--work DIR]"
                     " [--verbose]\n";
        return kUsage;
    }
    args.cuts.helper = default_cut_helper();
    args.cuts.state_reader = default_state_reader();
    args.campaign.progress = [](const std::string& line) { std::cerr << line << "\n"; };
    const auto start = std::chrono::steady_clock::now();

    const Summary summary = run_campaign(args.campaign, args.work / "faults");
    print_summary(summary, std::cout);
    std::cout << "\n";
    PowerCutSummary cuts;
    if (!args.cuts.setups.empty() && args.cuts.cuts_per_flow > 0) {
        cuts = run_power_cuts(args.cuts, args.work / "cuts");
        print_power_cuts(cuts, std::cout);
        std::cout << "\n";
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    print_totals(totals_of(summary, cuts), seconds, std::cout);
    std::error_code ignored;
    fs::remove_all(args.work, ignored);
    const bool clean = summary.findings.empty() && summary.lost == 0 && summary.moved == 0 &&
                       summary.clean_run_problems.empty() && cuts.findings.empty();
    return clean ? 0 : 1;
}
