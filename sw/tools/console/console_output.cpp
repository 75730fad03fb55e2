/*
 * print_error packs its variable arguments into a va_list and passes them to print_error_on with
 * stdout and stderr.
 */
#include "console_output.h"

#include <cstdarg>
#include <cstdio>

namespace cv {

void print_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    print_error_on(stdout, stderr, format, arguments);
    va_end(arguments);
}

void print_error_on(std::FILE* out, std::FILE* err, const char* format, std::va_list arguments) {
    std::fflush(out);
    std::vfprintf(err, format, arguments);
}

}  // namespace cv
