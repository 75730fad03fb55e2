// adapterctl run with a pseudo-terminal as its controlling terminal (POSIX):
// the operator's side of the terminal is this test, which types an answer
// once the question appears. The standard streams go to files (or standard
// error to the terminal too), so a test sees what went where.
#pragma once

#ifndef _WIN32

#include <string>
#include <vector>

#include "ctl_harness.h"

namespace cv::ctltest {

struct TerminalSession {
    std::string terminal;  // what appeared on the terminal, carriage returns removed
    std::string out;
    std::string err;       // empty when standard error was the terminal
    std::uint32_t status = 0;
    bool asked = false;    // the question appeared
};

struct TerminalRequest {
    std::vector<std::string> args;  // after --log (in the test's directory)
    std::string answer;             // typed after "Proceed? [y/N] "; "\x04" ends the input
    std::string stdin_text;         // standard input's file (empty: the null device)
    bool stderr_on_terminal = false;
};

TerminalSession run_on_terminal(const CtlHarness& ctl, const TerminalRequest& request);

}  // namespace cv::ctltest

#endif
