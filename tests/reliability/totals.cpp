#include "totals.h"

#include <iomanip>

namespace cv::reliability {

Totals totals_of(const Summary& faults, const PowerCutSummary& cuts) {
    Totals totals;
    for (const auto& [key, cell] : faults.cells) {
        totals.fault_cases += cell.cases;
        totals.fault_untouched += cell.intact;
        totals.fault_recovered += cell.recovered;
    }
    totals.fault_not_back = totals.fault_cases - totals.fault_untouched - totals.fault_recovered;
    for (const auto& [key, tally] : cuts.tallies) {
        totals.cuts += tally.tried;
        totals.cut_untouched += tally.untouched;
        totals.cut_recovered += tally.recovered;
        totals.cut_power_cycled += tally.power_cycled;
        totals.cut_not_back += tally.not_back;
        totals.cut_settled += tally.settled;
    }
    totals.lost = faults.lost + cuts.lost;
    totals.moved = faults.moved + cuts.moved;
    totals.findings = faults.findings.size() + faults.clean_run_problems.size() + cuts.findings.size();
    return totals;
}

void print_totals(const Totals& totals, double seconds, std::ostream& out) {
    out << "Totals\n"
        << "  fault cases: " << totals.fault_cases << " (untouched " << totals.fault_untouched << ", recovered "
        << totals.fault_recovered << ", not brought back " << totals.fault_not_back << ")\n"
        << "  power cuts tried: " << totals.cuts << " (untouched " << totals.cut_untouched << ", recovered "
        << totals.cut_recovered << ", back only after a board power cycle " << totals.cut_power_cycled
        << ", not brought back " << totals.cut_not_back << ")\n"
        << "  after the recovery, read by a fresh process: lock free, protection back, cores online on every board"
        << " after " << totals.cut_settled << " of " << totals.cuts << " cuts\n"
        << "  boards not brought back (data missing or verify_flash failing after the recovery): "
        << totals.fault_not_back + totals.cut_not_back << "\n"
        << "  board data lost: " << totals.lost << "\n"
        << "  identity moved: " << totals.moved << "\n"
        << "  findings: " << totals.findings << "\n"
        << "  time: " << std::fixed << std::setprecision(1) << seconds << " s\n";
}

}  // namespace cv::reliability
