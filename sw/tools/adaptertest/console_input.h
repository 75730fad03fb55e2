// One-character console input, the only input adaptertest reads while it
// runs (the operator prompts of the external loopback test).
#pragma once

#include <functional>

namespace cv {

// Reads one character: the character, or EOF when the input has ended.
// By default one character of standard input.
int read_console_char();

// Tests supply the characters instead; an empty function restores
// standard input.
void set_console_input_for_tests(std::function<int()> source);

}  // namespace cv
