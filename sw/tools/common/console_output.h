// Failure texts on standard error. Standard output is flushed first, so that
// a log that captures both streams in one file shows the lines in the order
// they happened.
#pragma once

#if defined(__MINGW32__)
#define CV_PRINTF_FORMAT __attribute__((format(gnu_printf, 1, 2)))
#else
#define CV_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#endif

namespace cv {

void print_error(const char* format, ...) CV_PRINTF_FORMAT;

}  // namespace cv
