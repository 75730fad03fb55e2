// The platform half of run_process: start the program with its standard
// streams on the given files and wait for it.
#pragma once

#include <cstdint>
#include <filesystem>

#include "process_runner.h"

namespace cv::e2e {

// Returns the exit status; a program ended by a signal (Linux) gives
// 0x100 + the signal number, which no exit status can be there.
std::uint32_t spawn_and_wait(const ProcessRequest& request, const std::filesystem::path& out_file,
                             const std::filesystem::path& err_file);

}  // namespace cv::e2e
