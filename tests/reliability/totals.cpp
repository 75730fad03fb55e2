/*
 * Folds the campaign's summaries into one Totals and prints it. totals_of sums the fault cells,
 * both power-cut tallies and each figure table's total row. It then merges the lost, moved and
 * findings counts of every source. print_totals writes the result as an indented block with one
 * line per category.
 */
#include "totals.h"

#include <iomanip>

namespace cv::reliability {

Totals totals_of(const Summary& faults, const PowerCutSummary& cuts, const PowerCutSummary& machine_cuts,
                 const std::vector<const FigureTable*>& tables) {
    Totals totals;
    for (const auto& [key, cell] : faults.cells) {
        totals.fault_cases += cell.cases;
        totals.fault_untouched += cell.intact;
        totals.fault_recovered += cell.recovered;
    }
    // Fault cells keep no not-back count, so it is whatever remains: 10 cases with 6 untouched and
    // 3 recovered give 1.
    totals.fault_not_back = totals.fault_cases - totals.fault_untouched - totals.fault_recovered;
    for (const auto& [key, tally] : cuts.tallies) {
        totals.cuts += tally.tried;
        totals.cut_untouched += tally.untouched;
        totals.cut_recovered += tally.recovered;
        totals.cut_power_cycled += tally.power_cycled;
        totals.cut_not_back += tally.not_back;
        totals.cut_settled += tally.settled;
    }
    // Machine cuts add no power-cycled or settled counts, so those two totals come from the plain
    // cuts alone.
    for (const auto& [key, tally] : machine_cuts.tallies) {
        totals.machine_cuts += tally.tried;
        totals.machine_cut_untouched += tally.untouched;
        totals.machine_cut_recovered += tally.recovered;
        totals.machine_cut_not_back += tally.not_back;
    }
    // The tables' findings are counted here and added to the summaries' findings below.
    std::uint64_t table_findings = 0;
    for (const FigureTable* table : tables) {
        const SetupFigures total = table->total();
        totals.runs.runs += total.runs;
        totals.runs.untouched += total.untouched;
        totals.runs.recovered += total.recovered;
        totals.runs.not_back += total.not_back;
        totals.runs.lost += total.lost;
        totals.runs.moved += total.moved;
        totals.runs.false_successes += total.false_successes;
        totals.runs.held += total.held;
        totals.runs.undecided += total.undecided;
        table_findings += table->findings.size();
    }
    // False successes come only from the process-level tables; none of the summaries contribute to
    // them.
    totals.false_successes = totals.runs.false_successes;
    totals.lost = faults.lost + cuts.lost + machine_cuts.lost + totals.runs.lost;
    totals.moved = faults.moved + cuts.moved + machine_cuts.moved + totals.runs.moved;
    // The fault summary's clean-run problems count as findings, alongside the findings of each
    // summary and table.
    totals.findings = faults.findings.size() + faults.clean_run_problems.size() + cuts.findings.size() +
                      machine_cuts.findings.size() + table_findings;
    return totals;
}

// The not-brought-back line adds four counts: fault, cut, machine cut and process-run. Seconds
// print with one decimal, so 12.345 shows as 12.3.
void print_totals(const Totals& totals, double seconds, std::ostream& out) {
    out << "Totals\n"
        << "  fault cases: " << totals.fault_cases << " (untouched " << totals.fault_untouched << ", recovered "
        << totals.fault_recovered << ", not brought back " << totals.fault_not_back << ")\n"
        << "  power cuts tried: " << totals.cuts << " (untouched " << totals.cut_untouched << ", recovered "
        << totals.cut_recovered << ", back only after a board power cycle " << totals.cut_power_cycled
        << ", not brought back " << totals.cut_not_back << ")\n"
        << "  after the recovery, read by a fresh process: lock free, protection back, cores online on every board"
        << " after " << totals.cut_settled << " of " << totals.cuts << " cuts\n"
        << "  machine power cuts: " << totals.machine_cuts << " (untouched " << totals.machine_cut_untouched
        << ", recovered " << totals.machine_cut_recovered << ", not brought back " << totals.machine_cut_not_back
        << ")\n"
        << "  process-level runs (two programs at once, sequences): " << totals.runs.runs << " (untouched "
        << totals.runs.untouched << ", recovered " << totals.runs.recovered << ", not brought back "
        << totals.runs.not_back << ", 9s seen " << totals.runs.held << ", undecided " << totals.runs.undecided
        << ")\n"
        << "  boards not brought back (data missing or verify_flash failing after the recovery): "
        << totals.fault_not_back + totals.cut_not_back + totals.machine_cut_not_back + totals.runs.not_back << "\n"
        << "  board data lost: " << totals.lost << "\n"
        << "  identity moved: " << totals.moved << "\n"
        << "  success reported over a board or backup that is not what it claims: " << totals.false_successes << "\n"
        << "  findings: " << totals.findings << "\n"
        << "  time: " << std::fixed << std::setprecision(1) << seconds << " s\n";
}

}  // namespace cv::reliability
