/*
 * Finds the running test program's directory and runs a helper through spawn_and_wait, with its
 * stdin inherited and its output sent to a file. The result is turned into a single int.
 */
#include "spawned_program.h"

#include "process_spawn.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace cv::testsupport {

namespace fs = std::filesystem;

#ifdef _WIN32
fs::path program_directory() {
    char buffer[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return fs::path(std::string(buffer, n)).parent_path();
}
#else
// Reading the /proc/self/exe link gives the full path of the running executable; its parent is the
// directory.
fs::path program_directory() { return fs::read_symlink("/proc/self/exe").parent_path(); }
#endif

int run_program(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& output) {
    SpawnRequest request;
    request.program = program;
    request.argv0 = program.string();
    request.args = arguments;
    request.inherit_stdin = true;
    request.stdout_file = output;
    const SpawnResult result = spawn_and_wait(request);
    // Gives -1 whenever spawn_and_wait reports the program as not ended; otherwise gives the
    // status it reported.
    return result.ended ? int(result.status) : -1;
}

}  // namespace cv::testsupport
