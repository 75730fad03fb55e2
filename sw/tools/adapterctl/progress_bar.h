// The text of the progress display: one bar line redrawn in place on a
// terminal, or plain stage lines elsewhere.
#pragma once

#include <string>

namespace cv::ctl {

inline constexpr int kBarWidth = 30;

// "<label padded to 28> [#########.....................]  30%  00:07"
std::string progress_line(const std::string& label, int percent, long elapsed_seconds);

// "<title>: <label> (<percent>%, <mm:ss>)": one line per stage change.
std::string stage_line(const std::string& title, const std::string& label, int percent, long elapsed_seconds);

// "mm:ss".
std::string elapsed_text(long seconds);

// True when the stream is a terminal.
bool is_terminal(int fd);

}  // namespace cv::ctl
