// Where the programs under test live: beside the test executable.
#pragma once

#include <filesystem>
#include <string_view>

namespace cv::e2e {

// The directory of the running test executable.
std::filesystem::path program_dir();

// A tool built into the same directory; ".exe" is added on Windows.
std::filesystem::path tool_path(std::string_view name);

}  // namespace cv::e2e
