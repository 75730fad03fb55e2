/*
 * Collects run verdicts into per-setup rows of counters, keeping every verdict that carries
 * problems as a finding. The counters can be summed into a total row and printed as a fixed-width
 * table followed by the findings.
 */
#include "figures.h"

#include <iomanip>

namespace cv::reliability {

void FigureTable::add(const std::string& setup, const RunVerdict& verdict) {
    // operator[] creates a zeroed row the first time a setup name is seen; bool verdict fields add
    // 0 or 1.
    SetupFigures& row = rows[setup];
    ++row.runs;
    row.untouched += verdict.untouched;
    row.recovered += verdict.recovered;
    row.not_back += verdict.not_back;
    row.lost += verdict.lost;
    row.moved += verdict.moved;
    row.false_successes += verdict.false_successes;
    row.held += verdict.held;
    row.undecided += verdict.undecided;
    // A verdict with a flag such as lost set but no problem text counts in its row yet does not
    // become a finding.
    if (!verdict.problems.empty()) findings.push_back(verdict);
}

SetupFigures FigureTable::total() const {
    SetupFigures total;
    // Sums each column over all setups; a table with no rows yields an all-zero total.
    for (const auto& [name, row] : rows) {
        total.runs += row.runs;
        total.untouched += row.untouched;
        total.recovered += row.recovered;
        total.not_back += row.not_back;
        total.lost += row.lost;
        total.moved += row.moved;
        total.false_successes += row.false_successes;
        total.held += row.held;
        total.undecided += row.undecided;
    }
    return total;
}

namespace {

void print_row(const std::string& name, const SetupFigures& row, std::ostream& out) {
    // These widths must match the header's in print_figures, or the columns no longer line up.
    out << std::left << std::setw(40) << name << std::right << std::setw(6) << row.runs << std::setw(11)
        << row.untouched << std::setw(11) << row.recovered << std::setw(10) << row.not_back << std::setw(6)
        << row.lost << std::setw(7) << row.moved << std::setw(9) << row.false_successes << std::setw(6) << row.held
        << std::setw(11) << row.undecided << "\n";
}

}  // namespace

void print_figures(const std::string& title, const FigureTable& table, std::ostream& out,
                   std::size_t findings_shown) {
    out << title << "\n"
        << std::left << std::setw(40) << "setup" << std::right << std::setw(6) << "runs" << std::setw(11)
        << "untouched" << std::setw(11) << "recovered" << std::setw(10) << "not back" << std::setw(6) << "lost"
        << std::setw(7) << "moved" << std::setw(9) << "false ok" << std::setw(6) << "9s" << std::setw(11)
        << "undecided" << "\n";
    // The std::map orders rows by setup name; the total row is always printed last.
    for (const auto& [name, row] : table.rows) print_row(name, row, out);
    print_row("total", table.total(), out);
    out << "findings: " << table.findings.size() << "\n";
    // At most findings_shown are listed: with 45 findings and the default 40, forty lines are
    // printed and then "... and 5 more".
    for (std::size_t i = 0; i < table.findings.size() && i < findings_shown; ++i) {
        out << "  " << table.findings[i].what;
        for (const std::string& problem : table.findings[i].problems) out << "; " << problem;
        out << "\n";
    }
    if (table.findings.size() > findings_shown)
        out << "  ... and " << table.findings.size() - findings_shown << " more\n";
}

}  // namespace cv::reliability
