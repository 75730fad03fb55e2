// One-character console input for the operator prompts. The default reads
// the process's standard input; tests put a fake in its place.
#pragma once

namespace cv {

// What read_char gives when no more input comes (end of file, no console).
inline constexpr int kConsoleEndOfInput = -1;

struct ConsoleInputOps {
    const char* name;
    // The next character as an unsigned char value, or kConsoleEndOfInput.
    int (*read_char)();
    // Drops input that was typed before the prompt appeared.
    void (*discard_pending)();
};

// Standard input of the process.
const ConsoleInputOps& stdin_console_input();

// The console input in use: the test substitute when one is set, else
// standard input.
const ConsoleInputOps& console_input();

// Tests replace the console input (nullptr restores standard input).
void set_console_input_for_tests(const ConsoleInputOps* ops);

}  // namespace cv
