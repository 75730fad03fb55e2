// Every success a program reports must be true when it ends: a flow that
// changed the flash leaves its board verifying with its identity (set-mac
// its address in the slot), and a backup announced as good is a whole,
// consistent copy of its board.
#pragma once

#include <vector>

#include "board_verdict.h"
#include "figures.h"
#include "service_ops.h"

namespace cv::reliability {

// `at_end`: every board's flash as `run` ended; `other_ended_before`: no
// other program ran any more then (a backup may copy a board a killed
// program left behind); `other_held_board`: another program held the
// board then, so a flash that does not hold what `run` claims may be its
// doing (counted as undecided). Adds to `verdict`'s false successes.
void judge_claims(const ServiceBench& bench, const OpRun& run, const std::vector<Flash>& at_end,
                  bool other_ended_before, bool other_held_board, RunVerdict& verdict);

// The same for a program that ran alone, judged on the rig as it is now.
void judge_claims_alone(const ServiceBench& bench, const OpRun& run, RunVerdict& verdict);

}  // namespace cv::reliability
