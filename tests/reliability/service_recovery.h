// After a run: every board checked as it was left, then brought back as
// the user guide says, and checked again. The guide's steps, from the
// folder of the flow that did not finish: verify; restore the backup the
// update named; restore the same file again; run set-mac or the boot-ROM
// update again (a 31 from the boot-ROM update: restore the last full
// backup). When the board is still not back: power-cycle the boards and
// repeat; last, restore the engineer's own full backup of the board.
#pragma once

#include <vector>

#include "board_verdict.h"
#include "figures.h"
#include "service_ops.h"

namespace cv::reliability {

// Fills `verdict` (untouched, recovered, not back, lost, moved) for every
// board of the bench after the runs `runs`; problems go to it too.
void judge_and_recover(ServiceBench& bench, const std::vector<OpRun>& runs, RunVerdict& verdict);

// "" when `board`'s flash is fine: it verifies and holds its identity.
std::string board_problem(const Flash& flash, const BoardUnderTest& board);

}  // namespace cv::reliability
