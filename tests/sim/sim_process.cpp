/*
 * Helpers for tests that start a second program: the path of a program built beside the test
 * program, a new empty directory under the system's temporary directory, and a file's text with CR
 * LF turned into LF. None of the functions keeps state between calls except the directory counter.
 */
#include "sim_process.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "spawned_program.h"

namespace simtest {

std::string sibling_program(const std::string& name) {
#ifdef _WIN32
    return (cv::testsupport::program_directory() / (name + ".exe")).string();
#else
    return (cv::testsupport::program_directory() / name).string();
#endif
}

// The name joins the tag, the process id, a steady-clock count and a per-process counter, so
// parallel test processes and repeated calls within one clock tick get distinct paths; remove_all
// clears anything left at that path.
std::string make_temp_directory(const std::string& tag) {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("cvsim_" + tag + "_" + std::to_string(pid) + "_" + std::to_string(stamp) + "_" +
                                       std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string out = text.str();
    // Erasing the CR at `at` leaves the LF there, so the next search starts on it; a lone CR
    // without LF is kept.
    std::string::size_type at = 0;
    while ((at = out.find("\r\n", at)) != std::string::npos) out.erase(at, 1);
    return out;
}

}  // namespace simtest
