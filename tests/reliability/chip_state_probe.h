// The chip state of a rig directory as a fresh process reads it: mkrig
// --state run as a program of its own, its lines checked for a settled
// chip on every board (flash lock free, the top sectors protected, every
// core online).
#pragma once

#include <filesystem>
#include <string>

namespace cv::reliability {

// mkrig beside the running program.
std::filesystem::path default_state_reader();

// "" when every board of the rig is settled; else what is not, per board
// ("fiber: flash status 0x02; flash lock held ..."), or why the state could
// not be read. `scratch` takes the program's output.
std::string unsettled_in_fresh_process(const std::filesystem::path& reader, const std::filesystem::path& rig_dir,
                                       const std::filesystem::path& scratch);

}  // namespace cv::reliability
