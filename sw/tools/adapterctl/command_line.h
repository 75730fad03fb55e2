// The command line of adapterctl, parsed with CLI11:
//   adapterctl [--json] [--yes] [--progress MODE] [--log FILE] COMMAND ...
//   adapterctl help [COMMAND] | --help | --version
#pragma once

#include <optional>
#include <string>

#include "invocation.h"

namespace cv::ctl {

// Exit status of a usage error.
inline constexpr int kUsageError = 2;

struct ParsedCommandLine {
    std::optional<Invocation> invocation;  // empty: nothing to run
    int exit_status = 0;                   // when nothing is to run
    std::string usage_error;               // the message of a usage error (printed already)
    bool json = false;                     // --json was on the command line
    std::string shown;                     // "help" or "version" when one was asked for
    std::string shown_text;                // its text, for the caller to write
};

// Parses argv; usage errors are printed here, help and the version are
// handed back in `shown_text`.
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

// "adapterctl <version>".
const char* version_text();

}  // namespace cv::ctl
