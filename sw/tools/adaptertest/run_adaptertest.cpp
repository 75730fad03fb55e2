#include "run_adaptertest.h"

#include <cstdio>

#include "adapter_selection.h"
#include "command_line.h"
#include "console_output.h"
#include "diagnostic_run.h"
#include "result_codes.h"
#include "session.h"

namespace cv {

namespace {

// Opens the adapters and selects the named one; when that fails the
// selection code has already printed its reason.
int select_and_run(const CommandLine& command_line) {
    const char* name = command_line.interface_name.c_str();
    int port_number = 0;
    // The probe's result is not needed here: with no device open,
    // select_interface probes once more and reports the failure itself.
    static_cast<void>(probe_devices(legacy_session()));
    if (select_interface(legacy_session(), name, &port_number) != 0) {
        print_error("Interface '%s' is not valid\n", name);
        return result::kFailed;
    }
    TemperatureMonitor monitor;
    return run_diagnostics(command_line, port_number, monitor);
}

}  // namespace

int run_adaptertest(int argc, char** argv) {
    const ParseOutcome outcome = parse_command_line(argc, argv);
    int status = outcome.exit_status;
    if (outcome.run) {
        status = select_and_run(outcome.command_line);
    } else {
        std::fputs(outcome.output.c_str(), stdout);
    }
    std::fflush(stdout);
    return status;
}

}  // namespace cv
