#include "progress_bar.h"

#include <algorithm>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "outcome.h"

namespace cv::ctl {

std::string elapsed_text(long seconds) { return format("%02ld:%02ld", seconds / 60, seconds % 60); }

std::string progress_line(const std::string& label, int percent, long elapsed_seconds) {
    const int shown = std::clamp(percent, 0, 100);
    const int filled = shown * kBarWidth / 100;
    const std::string bar = std::string(std::size_t(filled), '#') + std::string(std::size_t(kBarWidth - filled), '.');
    return format("%-28.28s [%s] %3d%%  %s", label.c_str(), bar.c_str(), shown, elapsed_text(elapsed_seconds).c_str());
}

std::string stage_line(const std::string& title, const std::string& label, int percent, long elapsed_seconds) {
    return format("%s: %s (%d%%, %s)", title.c_str(), label.c_str(), std::clamp(percent, 0, 100),
                  elapsed_text(elapsed_seconds).c_str());
}

bool is_terminal(int fd) {
#ifdef _WIN32
    return _isatty(fd) != 0;
#else
    return isatty(fd) != 0;
#endif
}

}  // namespace cv::ctl
