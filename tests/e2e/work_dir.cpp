/*
 * Makes a per-test directory "e2e_work/Suite.Test" under the current directory, first deleting any
 * earlier copy so the test always starts with it empty.
 */
#include "work_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace cv::e2e {

std::filesystem::path fresh_test_dir() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        // Parameterized test names contain '/', which would otherwise create nested directories.
        if (c == '/') c = '_';
    }
    const std::filesystem::path dir = std::filesystem::current_path() / "e2e_work" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace cv::e2e
