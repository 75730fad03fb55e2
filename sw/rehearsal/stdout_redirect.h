// Standard output (and optionally standard error) of this process sent to
// a file for a while: the flows print their console lines with printf and
// fprintf(stderr), and a run that draws a progress bar or writes JSON keeps
// them out of its own output.
#pragma once

#include <cstdio>
#include <string>

namespace cv {

class StdoutRedirect {
public:
    // Sends standard output, and standard error too when `with_stderr`, to
    // `path` (appended to). active() is false when the file cannot be
    // opened; the streams are then left alone.
    explicit StdoutRedirect(const std::string& path, bool with_stderr = false);
    ~StdoutRedirect() { restore(); }
    StdoutRedirect(const StdoutRedirect&) = delete;
    StdoutRedirect& operator=(const StdoutRedirect&) = delete;

    bool active() const { return saved_out_ >= 0; }
    // Flushes and puts the earlier streams back.
    void restore();

private:
    int saved_out_ = -1;
    int saved_err_ = -1;
};

// A stream that still writes to the standard error the process was started
// with, whatever redirect is in place later. Taken at its first call, which
// must come before any redirect.
std::FILE* original_stderr();

}  // namespace cv
