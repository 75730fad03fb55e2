// adaptertest's command line: the interface to work with and the tests to
// run, or the text to print and the status to exit with.
#pragma once

#include <string>

#include "test_selection.h"

namespace cv {

struct CommandLine {
    std::string interface_name;
    TestSelection tests;
};

struct ParseOutcome {
    bool run = false;          // true: go on with command_line
    CommandLine command_line;  // valid when run is true
    std::string output;        // otherwise: text for standard output
    int exit_status = 0;       // otherwise: 0 after help, -1 after a rejection
};

// Reads the arguments after argv[0] left to right. Pure: nothing is
// printed; the caller prints `output` when `run` is false.
ParseOutcome parse_command_line(int argc, const char* const* argv);

}  // namespace cv
