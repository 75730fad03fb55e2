/*
 * Sends one-character reads to standard input, or to a function that tests install and that a
 * function-local static keeps until it is replaced.
 */
#include "console_input.h"

#include <cstdio>
#include <utility>

namespace cv {
namespace {

std::function<int()>& test_source() {
    static std::function<int()> source;
    return source;
}

}  // namespace

int read_console_char() {
    const std::function<int()>& source = test_source();
    return source ? source() : std::getchar();
}

void set_console_input_for_tests(std::function<int()> source) { test_source() = std::move(source); }

}  // namespace cv
