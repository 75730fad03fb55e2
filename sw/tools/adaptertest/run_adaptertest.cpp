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
int select_and_run(Session& session, const CommandLine& command_line) {
    const char* name = command_line.interface_name.c_str();
    int port_number = 0;
    // The probe's result is not needed here: with no device open,
    // select_interface probes once more and reports the failure itself.
    static_cast<void>(probe_devices(session));
    if (select_interface(session, name, &port_number) != 0) {
        print_error(session, "Interface '%s' is not valid\n", name);
        return result::kFailed;
    }
    TemperatureMonitor monitor;
    return run_diagnostics(session, command_line, port_number, monitor);
}

}  // namespace

int run_adaptertest(Session& session, int argc, char** argv) {
    const ParseOutcome outcome = parse_command_line(argc, argv);
    int status = outcome.exit_status;
    if (outcome.run) {
        status = select_and_run(session, outcome.command_line);
    } else {
        std::fputs(outcome.output.c_str(), session.out);
    }
    std::fflush(session.out);
    return status;
}

}  // namespace cv
