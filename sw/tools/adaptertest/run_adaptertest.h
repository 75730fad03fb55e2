// Entry of the adaptertest console program.
#pragma once

namespace cv {

struct Session;

// Reads the command line, selects the named adapter and runs on it.
// Returns the exit status: 0, or -1 on a command-line or selection error.
int run_adaptertest(Session& session, int argc, char** argv);

}  // namespace cv
