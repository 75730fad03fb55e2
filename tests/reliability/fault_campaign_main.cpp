// The whole reliability campaign from the command line:
//
//   fault_campaign [--positions N] [--whole-flash-positions N]
//                  [--stuck-busy-positions N] [--cuts N] [--seed S]
//                  [--flow NAME]... [--work DIR]
//
// Prints the fault matrix, the power cuts and every finding; exit status 1
// when a case found a new problem or lost board data, 2 on a usage error.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "campaign.h"
#include "power_cut.h"

namespace {

namespace fs = std::filesystem;
using namespace cv::reliability;

constexpr int kUsage = 2;

struct Arguments {
    CampaignOptions campaign;
    PowerCutOptions cuts;
    fs::path work = fs::temp_directory_path() / "cv_fault_campaign";
};

bool flow_named(const char* name, FlowId& flow) {
    for (FlowId f : kAllFlows)
        if (std::strcmp(flow_name(f), name) == 0) {
            flow = f;
            return true;
        }
    return false;
}

bool parse(int argc, char** argv, Arguments& args) {
    args.campaign.flows.clear();
    args.cuts.flows.clear();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (option == "--positions") {
            args.campaign.positions = std::strtoul(value, nullptr, 10);
        } else if (option == "--whole-flash-positions") {
            args.campaign.whole_flash_positions = std::strtoul(value, nullptr, 10);
        } else if (option == "--stuck-busy-positions") {
            args.campaign.stuck_busy_positions = std::strtoul(value, nullptr, 10);
        } else if (option == "--cuts") {
            args.cuts.cuts_per_flow = std::strtoul(value, nullptr, 10);
        } else if (option == "--seed") {
            args.campaign.seed = args.cuts.seed = std::strtoull(value, nullptr, 10);
        } else if (option == "--work") {
            args.work = fs::absolute(value);
        } else if (option == "--flow") {
            FlowId flow{};
            if (!flow_named(value, flow)) return false;
            args.campaign.flows.push_back(flow);
            for (FlowId f : kCutFlows)
                if (f == flow) args.cuts.flows.push_back(flow);
        } else {
            return false;
        }
    }
    if (args.campaign.flows.empty()) {
        args.campaign.flows.assign(kAllFlows.begin(), kAllFlows.end());
        args.cuts.flows.assign(kCutFlows.begin(), kCutFlows.end());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!parse(argc, argv, args)) {
        std::cerr << "usage: fault_campaign [--positions N] [--whole-flash-positions N] [--stuck-busy-positions N]"
                     " [--cuts N] [--seed S] [--flow NAME]... [--work DIR]\n";
        return kUsage;
    }
    args.cuts.helper = default_cut_helper();
    args.campaign.progress = [](const std::string& line) { std::cerr << line << "\n"; };
    const auto start = std::chrono::steady_clock::now();

    const Summary summary = run_campaign(args.campaign, args.work / "faults");
    print_summary(summary, std::cout);
    std::cout << "\n";
    PowerCutSummary cuts;
    if (!args.cuts.flows.empty() && args.cuts.cuts_per_flow > 0) {
        cuts = run_power_cuts(args.cuts, args.work / "cuts");
        print_power_cuts(cuts, std::cout);
        std::cout << "\n";
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "time: " << seconds << " s\n";
    std::error_code ignored;
    fs::remove_all(args.work, ignored);
    const bool clean = summary.findings.empty() && summary.lost == 0 && summary.clean_run_problems.empty() &&
                       cuts.findings.empty();
    return clean ? 0 : 1;
}
