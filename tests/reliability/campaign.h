// The fault campaign: every flow under every fault at sampled request
// positions, each case checked for its result code, the state the flash
// was left in, and the board's own data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bench.h"
#include "fault_kinds.h"
#include "flows.h"

namespace cv::reliability {

struct CampaignOptions {
    std::vector<FlowId> flows{kAllFlows.begin(), kAllFlows.end()};
    std::vector<FaultKind> faults{kAllFaults.begin(), kAllFaults.end()};
    // Positions tried per flow and fault: every one when a clean run makes
    // no more requests, else a deterministic sample. Flows that rewrite the
    // whole flash (millions of requests, a fraction of a second each run)
    // get their own budget.
    std::size_t positions = 200;
    std::size_t whole_flash_positions = 24;
    // A stuck busy bit makes every flash wait run to its end (seconds per
    // case): its own, smaller budget.
    std::size_t stuck_busy_positions = 8;
    std::uint64_t seed = 1;
    std::function<void(const std::string&)> progress;
};

struct CaseResult {
    FlowId flow{};
    FaultKind fault{};
    std::uint64_t position = 0;
    std::int32_t code = 0;
    bool intact = false;     // data and digests fine without recovery
    bool recovered = false;  // fine after the recovery
    bool in_recovery_file = false;
    bool lost = false;
    bool silent = false;  // failed without printing anything  // the board data is neither on the board nor in a file
    std::string recovery;
    std::vector<std::string> problems;
};

struct Cell {
    std::uint64_t cases = 0;
    std::uint64_t intact = 0;
    std::uint64_t recovered = 0;
    std::uint64_t in_recovery_file = 0;
    std::uint64_t with_problems = 0;
    std::uint64_t silent = 0;
    double seconds = 0;  // wall time of the cases
    std::map<std::int32_t, std::uint64_t> codes;
};

struct Summary {
    std::map<FlowId, std::uint64_t> clean_requests;
    std::map<std::pair<FlowId, FaultKind>, Cell> cells;
    std::vector<CaseResult> findings;     // new problems
    std::uint64_t lost = 0;               // cases whose board data is gone
    std::vector<std::string> clean_run_problems;
};

// Up to `budget` positions in 1..commands.size(): all of them when they
// fit, else the first and last few, positions where the command changes,
// and seeded random ones.
std::vector<std::uint64_t> sample_positions(const std::vector<std::uint8_t>& commands, std::size_t budget,
                                            std::uint64_t seed);

// One case: `fault` armed just before request `position` of `flow`.
CaseResult run_case(Bench& bench, FlowId flow, FaultKind fault, std::uint64_t position);

// After a run: the board's data and digests as they are, else after the
// flow's recovery, else in a recovery file; problems go to `result`.
void check_board_data(Bench& bench, FlowId flow, CaseResult& result);

Summary run_campaign(const CampaignOptions& options, const std::filesystem::path& root);

void print_summary(const Summary& summary, std::ostream& out);
void print_case(const CaseResult& result, std::ostream& out);

}  // namespace cv::reliability
