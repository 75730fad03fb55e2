// The text of the progress display: one bar line redrawn in place on a
// terminal, or plain stage lines elsewhere.
#pragma once

#include <string>

namespace cv::ctl {

inline constexpr int kBarWidth = 30;
inline constexpr int kLabelWidth = 28;
inline constexpr int kDefaultColumns = 80;

// "<label padded to 28> [#########.....................]  30%  00:07",
// fitted to a terminal `columns` wide: the bar and then the label shrink so
// that the line never reaches the last column (a full line wraps on many
// terminals, and each redraw would then start a new line).
std::string progress_line(const std::string& label, int percent, long elapsed_seconds,
                          int columns = kDefaultColumns);

// "<title>: <label> (<percent>%, <mm:ss>)": one line per stage change.
std::string stage_line(const std::string& title, const std::string& label, int percent, long elapsed_seconds);

// "mm:ss".
std::string elapsed_text(long seconds);

// True when the stream is a terminal.
bool is_terminal(int fd);

// The width of the terminal on standard error: COLUMNS when it holds a
// positive number, else what the terminal says, else 80.
int terminal_columns();

}  // namespace cv::ctl
