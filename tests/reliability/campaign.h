// The fault campaign: every flow under every fault at sampled request
// positions, in every setup (setups.h), each case checked for its result
// code, the state the flash and the chip were left in, the board's own data,
// and that no board ends up with another's identity.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "bench.h"
#include "fault_kinds.h"
#include "flows.h"
#include "setups.h"

namespace cv::reliability {

// Positions tried per flow and fault: every one when a clean run makes no
// more requests, else a deterministic sample. Flows that rewrite the whole
// flash (millions of requests, a fraction of a second each run) get their
// own budget; so does a stuck busy bit, which makes every flash wait run to
// its end (seconds per case).
struct Budget {
    std::size_t positions = 200;
    std::size_t whole_flash_positions = 24;
    std::size_t stuck_busy_positions = 8;
};

struct CaseResult {
    Setup setup{};
    FlowId flow{};
    FaultKind fault{};
    std::uint64_t position = 0;
    std::int32_t code = 0;
    bool intact = false;     // data and digests fine without recovery
    bool recovered = false;  // fine after the recovery
    bool back = false;       // intact or recovered: the board holds its data and verifies
    bool power_cycled = false;  // back only after a power cycle of the boards (power cuts)
    bool settled = false;       // a fresh process found every board's chip settled (power cuts)
    bool in_recovery_file = false;
    bool lost = false;    // the board data is neither on the board nor in a file
    bool silent = false;  // failed without printing anything
    std::string moved;    // which board carries which part of another's identity
    std::string recovery;
    std::string errors;  // what the flow printed on standard error
    std::vector<std::string> problems;
};

struct CampaignOptions {
    std::vector<FlowId> flows{kAllFlows.begin(), kAllFlows.end()};
    std::vector<FaultKind> faults{kAllFaults.begin(), kAllFaults.end()};
    std::vector<Setup> setups{kAllSetups.begin(), kAllSetups.end()};
    Budget one_board;
    // The other setups, which differ in what lies around the flow rather
    // than in the flow itself: fewer positions, and the faults chosen here
    // (of those in `faults`).
    Budget adversarial{60, 6, 1};
    std::vector<FaultKind> adversarial_faults{kAllFaults.begin(), kAllFaults.end()};
    std::uint64_t seed = 1;
    std::function<void(const std::string&)> progress;
    std::function<void(const CaseResult&)> on_case;  // every case as it ends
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

using CellKey = std::tuple<Setup, FlowId, FaultKind>;

struct Summary {
    std::map<std::pair<Setup, FlowId>, std::uint64_t> clean_requests;
    std::map<CellKey, Cell> cells;
    std::vector<CaseResult> findings;  // new problems
    std::uint64_t lost = 0;            // cases whose board data is gone
    std::uint64_t moved = 0;           // cases after which a board carries another's identity
    std::vector<std::string> clean_run_problems;
};

// Up to `budget` positions in 1..commands.size(): all of them when they
// fit, else the first and last few, positions where the command changes,
// and seeded random ones.
std::vector<std::uint64_t> sample_positions(const std::vector<std::uint8_t>& commands, std::size_t budget,
                                            std::uint64_t seed);

// One case: `fault` armed just before request `position` of `flow`.
CaseResult run_case(Bench& bench, Setup setup, FlowId flow, FaultKind fault, std::uint64_t position);

// After a run: the board's data and digests as they are, else after the
// flow's recovery, else in a recovery file; a board that kept its data but
// not a settled chip (lock, protection, cores) gets the flow run again.
// Problems go to `result`.
void check_board_data(Bench& bench, FlowId flow, CaseResult& result);

// What no case may leave, whatever its code: a board carrying another's
// identity, the other board or its journals touched, and (after the
// recovery) a lock held, protection off or cores halted on any board.
void check_every_board(Bench& bench, CaseResult& result);

Summary run_campaign(const CampaignOptions& options, const std::filesystem::path& root);

void print_summary(const Summary& summary, std::ostream& out);
void print_case(const CaseResult& result, std::ostream& out);

}  // namespace cv::reliability
