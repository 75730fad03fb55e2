// Failure texts on standard error. Standard output is flushed first, so that
// a log that captures both streams in one file shows the lines in the order
// they happened.
#pragma once

#include <cstdarg>
#include <cstdio>

#if defined(__MINGW32__)
#define CV_PRINTF_FORMAT_AT(format_index, first_argument) \
    __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define CV_PRINTF_FORMAT_AT(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
#endif
#define CV_PRINTF_FORMAT CV_PRINTF_FORMAT_AT(1, 2)

namespace cv {

void print_error(const char* format, ...) CV_PRINTF_FORMAT;

// The same on the streams `out` (flushed first) and `err`.
void print_error_on(std::FILE* out, std::FILE* err, const char* format, std::va_list arguments)
    CV_PRINTF_FORMAT_AT(3, 0);

}  // namespace cv
