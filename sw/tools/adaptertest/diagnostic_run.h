// What adaptertest does once its adapter is selected.
#pragma once

#include "command_line.h"

namespace cv {

// Runs on the selected adapter (board report, temperature, then the chosen
// tests) and returns the program's exit status.
int run_diagnostics(const CommandLine& command_line, int port_number);

}  // namespace cv
