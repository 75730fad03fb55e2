// Programs of the build (same directory as the test program), started with
// testsupport::run_program, for the tests that need a second process.
#pragma once

#include <string>

#include "spawned_program.h"

namespace simtest {

using cv::testsupport::run_program;

// Path of a program built beside the test program ("name" or "name.exe").
std::string sibling_program(const std::string& name);
// A fresh empty directory under the system's temporary directory.
std::string make_temp_directory(const std::string& tag);
// The file's text with CR LF line ends made LF (a Windows program's
// standard output is in text mode).
std::string read_text_file(const std::string& path);

}  // namespace simtest
