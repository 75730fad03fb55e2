// The question before a flow changes a board: what will change, then
// "Proceed? [y/N] ", asked on the operator's terminal (the controlling
// terminal /dev/tty on POSIX, the console CONIN$/CONOUT$ on Windows)
// whatever the standard streams are redirected to. A run without one is
// refused unless --yes answers the question beforehand.
#pragma once

#include <memory>
#include <string>

namespace cv::ctl {

// The one line a run that would need a question but has no terminal gives.
inline constexpr const char* kNoTerminalMessage =
    "no terminal to ask on: give --yes to change the board without a question";

class OperatorTerminal {
public:
    // The terminal, or null when the process has none.
    static std::unique_ptr<OperatorTerminal> open();
    virtual ~OperatorTerminal() = default;

    // Shows `what` and the prompt, reads one line: true for y or yes (any
    // case). End of input counts as no. The prompt line is always ended.
    bool ask(const std::string& what);

protected:
    OperatorTerminal() = default;
    virtual void write(const std::string& text) = 0;
    // One character, or -1 at end of input or on an error.
    virtual int read_char() = 0;
};

}  // namespace cv::ctl
