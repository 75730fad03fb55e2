// The run's log as a Session's streams for a while: what the shared code
// prints during a command goes to the log, never into adapterctl's own
// output (a JSON document on standard output, a progress bar on standard
// error).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace cv {
struct Session;
}  // namespace cv

namespace cv::ctl {

// The run's log opened for appending, or null when it cannot be.
using LogFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
LogFile open_log(const std::string& path);

// Points the Session's output stream, and its error stream too when
// `with_errors`, at `log` until destroyed; then flushes the log and puts
// the earlier streams back.
class LogStreams {
public:
    LogStreams(Session& session, std::FILE* log, bool with_errors);
    ~LogStreams();
    LogStreams(const LogStreams&) = delete;
    LogStreams& operator=(const LogStreams&) = delete;

private:
    Session& session_;
    std::FILE* saved_out_;
    std::FILE* saved_err_;
};

}  // namespace cv::ctl
