// Two programs at once: every pair of operations (service_ops.h) on one
// board (any two of its ports) and on two boards of one rig, the second
// started at a random offset, with a random kill (SIGKILL) of either and a
// few stops (SIGSTOP, SIGCONT later). Both run from one service folder.
// When a program ends, the rig's flashes are read at once: a program that
// reports success must leave its board verifying with its identity (and
// set-mac its address in the slot), and a backup it announces must be a
// whole, consistent copy of its board. Then every board is checked and
// brought back as the user guide says (service_recovery.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "figures.h"
#include "service_bench.h"
#include "service_ops.h"

namespace cv::reliability {

struct ConcurrencyOptions {
    std::vector<RigLayout> layouts{RigLayout::one_board, RigLayout::two_boards};
    std::size_t runs_per_pair = 12;  // per unordered pair of operations and layout
    std::uint64_t seed = 1;
    int claim_wait_ms = 250;      // CV_BOARD_CLAIM_WAIT_MS of the programs
    int max_offset_ms = 60;       // the second program starts up to this late
    int max_kill_ms = 90;         // a kill comes up to this long after the victim's start
    unsigned kill_percent = 50;   // runs with a kill
    unsigned stop_percent = 15;   // runs with a stop
    int max_stop_ms = 600;        // a stop lasts up to this long
    std::function<void(const std::string&)> progress;
};

// One run's plan.
struct PairPlan {
    Op first{}, second{};
    int first_board = 0, first_port = 0, second_board = 0, second_port = 0;
    int second_offset_ms = 0;
    int kill_victim = -1;  // 0: first, 1: second, -1: none
    int kill_at_ms = 0;    // after the victim's start
    int stop_victim = -1;
    int stop_at_ms = 0;
    int stop_for_ms = 0;
};

std::string describe(const PairPlan& plan, RigLayout layout);

// Runs one pair on `bench` (reset first) and judges it.
RunVerdict run_pair(ServiceBench& bench, const PairPlan& plan);

FigureTable run_concurrency(const ConcurrencyOptions& options, const std::filesystem::path& root);

}  // namespace cv::reliability
