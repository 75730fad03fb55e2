#include "console_input.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <stdio_ext.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace cv {
namespace {

const ConsoleInputOps* g_test_input = nullptr;

int read_stdin_char() {
    const int c = std::getchar();
    return c == EOF ? kConsoleEndOfInput : c;
}

// Type-ahead waits in two places: the stdio buffer and, on an interactive
// console, the system's input queue. A pipe or file is left alone beyond
// the stdio buffer, so scripted answers are not thrown away.
void discard_stdin_pending() {
#if defined(_WIN32)
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input != INVALID_HANDLE_VALUE && input != nullptr && GetConsoleMode(input, &mode))
        FlushConsoleInputBuffer(input);
    std::fflush(stdin);  // the C runtime drops buffered input
#else
    if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
    __fpurge(stdin);
#endif
}

const ConsoleInputOps kStdinInput = {
    .name = "standard input",
    .read_char = read_stdin_char,
    .discard_pending = discard_stdin_pending,
};

}  // namespace

const ConsoleInputOps& stdin_console_input() { return kStdinInput; }

const ConsoleInputOps& console_input() { return g_test_input != nullptr ? *g_test_input : kStdinInput; }

void set_console_input_for_tests(const ConsoleInputOps* ops) { g_test_input = ops; }

}  // namespace cv
