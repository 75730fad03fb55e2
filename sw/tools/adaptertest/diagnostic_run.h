// What adaptertest does once its adapter is selected.
#pragma once

#include "command_line.h"
#include "temperature_monitor.h"

namespace cv {

struct Session;

// Runs on the selected adapter: the board report, one poll of `monitor`,
// then the test report of the chosen tests. Returns the program's exit
// status: 0 when the run completes or the board report fails (it has
// printed its reason), -1 when the temperature poll fails. The verdicts
// never change it.
int run_diagnostics(Session& session, const CommandLine& command_line, int port_number, TemperatureMonitor& monitor);

}  // namespace cv
