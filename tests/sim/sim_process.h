// Starting a program of the build (same directory as the test program) and
// waiting for it, for the tests that need a second process.
#pragma once

#include <string>
#include <vector>

namespace simtest {

// Directory of the running test program.
std::string program_directory();
// Path of a program built beside the test program ("name" or "name.exe").
std::string sibling_program(const std::string& name);
// Runs the program with the arguments, standard output and error to the
// given file (empty: inherited); returns its exit status, or -1 when it
// could not be started, or 0x100 + signal when a signal ended it (POSIX).
int run_program(const std::string& path, const std::vector<std::string>& arguments,
                const std::string& output_file = std::string());
// A fresh empty directory under the system's temporary directory.
std::string make_temp_directory(const std::string& tag);
// The file's text with CR LF line ends made LF (a Windows program's
// standard output is in text mode).
std::string read_text_file(const std::string& path);

}  // namespace simtest
