/*
 * Gives this process's id and program name and tells whether a given process id is still alive,
 * with a Windows and a POSIX implementation chosen at compile time. Both program-name paths pass
 * the full executable path through file_stem, which drops the folder and a trailing ".exe" in any
 * letter case.
 */
#include "process_identity.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <system_error>
#endif

namespace cv {
namespace {

// "C:\tools\adapterctl.exe" -> "adapterctl".
std::string file_stem(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    constexpr char kExe[] = ".exe";
    constexpr std::size_t kExeLength = sizeof kExe - 1;
    // A name that is exactly ".exe" is kept whole, so this step never empties it.
    if (name.size() > kExeLength) {
        std::string tail = name.substr(name.size() - kExeLength);
        for (char& c : tail) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (tail == kExe) name.resize(name.size() - kExeLength);
    }
    return name;
}

}  // namespace

#ifdef _WIN32

std::uint64_t own_process_id() { return GetCurrentProcessId(); }

std::string own_program_name() {
    char buffer[MAX_PATH * 2];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // Zero means failure; a length that fills the buffer means the path was cut short, so both
    // give an empty name.
    if (length == 0 || length >= sizeof buffer) return {};
    return file_stem(std::string(buffer, length));
}

bool process_is_running(std::uint64_t pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    // Access denied means the process exists but this one may not open it, so it counts as
    // running.
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

#else

std::uint64_t own_process_id() { return std::uint64_t(getpid()); }

std::string own_program_name() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : file_stem(program.string());
}

bool process_is_running(std::uint64_t pid) {
    // pid 0 would make kill address the caller's own process group, and larger ids do not fit
    // pid_t.
    if (pid == 0 || pid > std::uint64_t(INT32_MAX)) return false;
    // Signal 0 only tests existence; EPERM means the process exists but belongs to someone this
    // process may not signal.
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

#endif

}  // namespace cv
