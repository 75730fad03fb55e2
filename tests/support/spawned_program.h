// Starting a helper program with its output in a file and waiting for it:
// the power-cut tests run a flow in a second process that dies part way.
#pragma once

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace cv::testsupport {

// What run_program returns for a helper that cut itself off: on Windows
// its TerminateProcess code, elsewhere 0x100 + SIGKILL.
#ifdef _WIN32
inline constexpr int kKilledByCut = 99;
#else
inline constexpr int kKilledByCut = 0x100 + SIGKILL;
#endif

// The directory of the running test program (helpers are built beside it).
std::filesystem::path program_directory();

// Runs `program` with `arguments`, stdout and stderr both to `output`
// (empty: inherited); its exit status, 0x100 + the signal when one ended it,
// -1 when it could not run.
int run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& output = {});

}  // namespace cv::testsupport
