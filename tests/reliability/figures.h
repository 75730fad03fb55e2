// The figures of the setups that run real programs (concurrency, the
// sequences, the machine power cuts are counted in power_cut.h): per setup,
// how many runs, and how each ended for the boards.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace cv::reliability {

// One run's verdict.
struct RunVerdict {
    std::string what;  // the run, e.g. "update+set-mac on one board, kill set-mac at 37 ms"
    bool untouched = false;  // every board verified and held its identity without recovery
    bool recovered = false;  // so after the user guide's recovery
    bool not_back = false;   // a board holds its identity but does not verify after it
    bool lost = false;       // a board's identity is neither on it nor in a file a flow announced
    bool moved = false;      // a board carries another's identity
    std::uint64_t false_successes = 0;  // success reported over a board or backup that is not what it claims
    std::uint64_t held = 0;             // programs turned away with 9
    std::uint64_t undecided = 0;        // a success not judged: the other program held the board already
    std::vector<std::string> problems;
};

struct SetupFigures {
    std::uint64_t runs = 0;
    std::uint64_t untouched = 0;
    std::uint64_t recovered = 0;
    std::uint64_t not_back = 0;
    std::uint64_t lost = 0;
    std::uint64_t moved = 0;
    std::uint64_t false_successes = 0;
    std::uint64_t held = 0;
    std::uint64_t undecided = 0;
};

struct FigureTable {
    std::map<std::string, SetupFigures> rows;
    std::vector<RunVerdict> findings;  // runs with problems
    void add(const std::string& setup, const RunVerdict& verdict);
    SetupFigures total() const;
};

void print_figures(const std::string& title, const FigureTable& table, std::ostream& out,
                   std::size_t findings_shown = 40);

}  // namespace cv::reliability
