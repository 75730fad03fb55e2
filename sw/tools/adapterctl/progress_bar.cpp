/*
 * Builds the progress display's text and finds the terminal width it must fit. progress_line
 * spends columns - 1 on the fixed parts, the label and the bar, dropping the bar when too little
 * room is left. stage_line is the plain form used away from a terminal. terminal_columns tries
 * COLUMNS, then the terminal on standard error, then 80.
 */
#include "progress_bar.h"

#include <algorithm>
#include <cstdlib>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "outcome.h"

namespace cv::ctl {
namespace {

// " [" "] " "100%" "  " "mm:ss" around the label and the bar.
constexpr int kFixedWidth = 2 + 2 + 4 + 2 + 5;
// The label shrinks no further than this before the bar gives way.
constexpr int kNarrowestLabel = 12;
// A bar narrower than this is not drawn at all.
constexpr int kNarrowestBar = 5;

// Only a whole decimal number from 1 to 9999 counts; "80x", "0" or an empty value give 0, so the
// caller falls back.
int columns_of_environment() {
    const char* text = std::getenv("COLUMNS");
    if (text == nullptr) return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 && value < 10000 ? int(value) : 0;
}

// 0 when the query fails, e.g. when standard error is not a console.
int columns_of_terminal() {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) == 0) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
#endif
}

}  // namespace

// Minutes do not wrap at 60: 3725 seconds gives "62:05".
std::string elapsed_text(long seconds) { return format("%02ld:%02ld", seconds / 60, seconds % 60); }

std::string progress_line(const std::string& label, int percent, long elapsed_seconds, int columns) {
    const int shown = std::clamp(percent, 0, 100);
    const int room = columns - 1;
    // At 80 columns: room 79, label clamp(59, 12, 28) = 28, bar min(30, 36) = 30, a 73-character
    // line. At 30 columns: label 12, bar 2, so the bar is dropped.
    const int label_width = std::clamp(room - kFixedWidth - kNarrowestBar, kNarrowestLabel, kLabelWidth);
    const int bar_width = std::min(kBarWidth, room - kFixedWidth - label_width);
    const std::string elapsed = elapsed_text(elapsed_seconds);
    if (bar_width < kNarrowestBar) {
        // Too narrow for a bar: the label cut to leave room for the
        // percent and the time, the whole cut on a very narrow terminal.
        const std::string tail = format(" %3d%%  %s", shown, elapsed.c_str());
        const std::size_t label_room = std::size_t(std::max(room - int(tail.size()), 0));
        // The second cut handles a room smaller than the tail; max(room, 1) keeps one character
        // even at one column or less.
        return (label.substr(0, label_room) + tail).substr(0, std::size_t(std::max(room, 1)));
    }
    // Rounds down: 30 percent of a 30-wide bar gives 9 '#'.
    const int filled = shown * bar_width / 100;
    const std::string bar = std::string(std::size_t(filled), '#') + std::string(std::size_t(bar_width - filled), '.');
    // %-*.*s both pads and cuts the label to exactly label_width.
    return format("%-*.*s [%s] %3d%%  %s", label_width, label_width, label.c_str(), bar.c_str(), shown,
                  elapsed.c_str());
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

// COLUMNS wins even when standard error is a terminal.
int terminal_columns() {
    if (const int columns = columns_of_environment(); columns > 0) return columns;
    if (const int columns = columns_of_terminal(); columns > 0) return columns;
    return kDefaultColumns;
}

}  // namespace cv::ctl
