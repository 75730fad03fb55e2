#include "diagnostic_run.h"

#include <cstdio>

#include "board_claim.h"
#include "board_records.h"
#include "board_report.h"
#include "result_codes.h"
#include "temperature_monitor.h"
#include "test_runner.h"
#include "session.h"

namespace cv {

int run_diagnostics(Session& session, const CommandLine& command_line, int /*port_number*/,
                    TemperatureMonitor& monitor) {
    // A report that fails has printed its reason; the run ends quietly. The
    // report's flash reads hold the board for as long as the report runs;
    // a board another program holds ends the run with 9 after its line.
    {
        const BoardClaim claim(session);
        if (!claim.held()) return claim.result();
        BoardInfoRecord board_info{};
        if (print_board_report(session, board_info) != 0) return 0;
    }

    if (monitor.poll(session) != 0) {
        std::fprintf(session.out, "\n Error In finding the temperature.\n");
        return result::kFailed;
    }
    run_test_report(session, command_line.tests);
    return 0;
}

}  // namespace cv
