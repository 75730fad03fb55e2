// The campaign's figures in a few lines: cases and power cuts, how the
// boards came through, and the three that must stay 0.
#pragma once

#include <cstdint>
#include <ostream>

#include <vector>

#include "campaign.h"
#include "figures.h"
#include "power_cut.h"

namespace cv::reliability {

struct Totals {
    std::uint64_t fault_cases = 0;
    std::uint64_t fault_untouched = 0;
    std::uint64_t fault_recovered = 0;
    std::uint64_t fault_not_back = 0;
    std::uint64_t cuts = 0;
    std::uint64_t cut_untouched = 0;
    std::uint64_t cut_recovered = 0;
    std::uint64_t cut_power_cycled = 0;
    std::uint64_t cut_not_back = 0;
    std::uint64_t cut_settled = 0;
    std::uint64_t machine_cuts = 0;
    std::uint64_t machine_cut_untouched = 0;
    std::uint64_t machine_cut_recovered = 0;
    std::uint64_t machine_cut_not_back = 0;
    SetupFigures runs;  // the process-level setups (concurrency, sequences)
    std::uint64_t false_successes = 0;
    std::uint64_t lost = 0;
    std::uint64_t moved = 0;
    std::uint64_t findings = 0;
};

Totals totals_of(const Summary& faults, const PowerCutSummary& cuts, const PowerCutSummary& machine_cuts = {},
                 const std::vector<const FigureTable*>& tables = {});

void print_totals(const Totals& totals, double seconds, std::ostream& out);

}  // namespace cv::reliability
