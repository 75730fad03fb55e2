/*
 * Prints formatted failure texts on standard error, flushing pending standard output before each
 * one.
 */
#include "console_output.h"

#include <cstdarg>
#include <cstdio>

namespace cv {

void print_error(const char* format, ...) {
    std::fflush(stdout);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

}  // namespace cv
