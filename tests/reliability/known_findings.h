// Problems the campaign has found that still wait for a mend. A case whose
// every problem is covered here is counted as known: it is listed whenever
// the campaign runs but does not fail the quick run, so that CI stays green
// until the mend lands (then its entry goes).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fault_kinds.h"
#include "flows.h"

namespace cv::reliability {

struct KnownFinding {
    FlowId flow;
    std::optional<FaultKind> fault;  // nullopt: a power cut
    const char* problem;             // how the problem text starts
    const char* what;                // the finding, for the report
};

std::span<const KnownFinding> known_findings();

// True when every one of `problems` (not empty) is covered by an entry.
bool all_known(FlowId flow, std::optional<FaultKind> fault, const std::vector<std::string>& problems);

}  // namespace cv::reliability
