// adaptertest's test report: the selected hardware tests in their fixed
// order, one verdict line each, between the report's header and footer.
#pragma once

#include "test_selection.h"

namespace cv {

struct Session;

// Runs the tests of `tests` in kRunOrder, each once. A non-empty selection
// prints the note, the header and a rule first and a rule and "Test
// Completed" last; an empty one prints nothing. Verdicts never stop the run.
void run_test_report(Session& session, const TestSelection& tests);

// Runs one test on the current device and prints its verdict line. The
// flash test is the check of every sector against its stored digest; the
// external loopback test talks to the operator first and prints nothing at
// all when the board type cannot be read.
void run_hardware_test(Session& session, HardwareTest test);

}  // namespace cv
