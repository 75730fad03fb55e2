// Standard output of this process sent to a file for a while: the flows
// print their console lines with printf, and a run that draws a progress
// bar or writes JSON keeps them out of its own output.
#pragma once

#include <string>

namespace cv {

class StdoutRedirect {
public:
    // Sends standard output to `path` (appended to). active() is false when
    // the file cannot be opened; standard output is then left alone.
    explicit StdoutRedirect(const std::string& path);
    ~StdoutRedirect() { restore(); }
    StdoutRedirect(const StdoutRedirect&) = delete;
    StdoutRedirect& operator=(const StdoutRedirect&) = delete;

    bool active() const { return saved_fd_ >= 0; }
    // Flushes and puts the earlier standard output back.
    void restore();

private:
    int saved_fd_ = -1;
};

// A descriptor that still writes to the standard output the process was
// started with, whatever redirect is in place later. Taken once.
int original_stdout_fd();

}  // namespace cv
