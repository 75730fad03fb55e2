// A console whose input has ended, as in a process without one: every
// prompt of the tools reads end of input.
#pragma once

#include "console_input.h"

namespace cv::testsupport {

inline int no_console_char() { return kConsoleEndOfInput; }
inline void no_console_pending() {}
inline constexpr ConsoleInputOps kNoConsole = {"no console", no_console_char, no_console_pending};

}  // namespace cv::testsupport
