// A working directory of its own for each test.
#pragma once

#include <filesystem>

namespace cv::e2e {

// An empty directory named after the running test, under "e2e_work" in the
// current directory. Left in place afterwards for inspection; a new run of
// the same test starts it afresh.
std::filesystem::path fresh_test_dir();

}  // namespace cv::e2e
