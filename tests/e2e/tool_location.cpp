/*
 * Finds the directory of the running executable, from GetModuleFileNameW on Windows or the
 * /proc/self/exe link elsewhere. A tool's path is a name in that directory, with ".exe" added on
 * Windows.
 */
#include "tool_location.h"

#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace cv::e2e {

std::filesystem::path program_dir() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) throw std::runtime_error("GetModuleFileNameW failed");
        // A result equal to the buffer size means the path was cut off. The buffer is then doubled
        // and the call repeated until the path fits.
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

std::filesystem::path tool_path(std::string_view name) {
    std::string file(name);
#ifdef _WIN32
    file += ".exe";
#endif
    return program_dir() / file;
}

}  // namespace cv::e2e
