/*
 * Lends a Session's streams to the log for one scope. The constructor flushes and saves both
 * streams before pointing them at the log; the destructor flushes and restores them, so pending
 * text reaches the stream it was written for.
 */
#include "log_streams.h"

#include "session.h"

namespace cv::ctl {

LogFile open_log(const std::string& path) { return LogFile(std::fopen(path.c_str(), "ab"), &std::fclose); }

LogStreams::LogStreams(Session& session, std::FILE* log, bool with_errors)
    : session_(session), saved_out_(session.out), saved_err_(session.err) {
    std::fflush(session.out);
    std::fflush(session.err);
    session.out = log;
    if (with_errors) session.err = log;
}

LogStreams::~LogStreams() {
    std::fflush(session_.out);
    std::fflush(session_.err);
    session_.out = saved_out_;
    session_.err = saved_err_;
}

}  // namespace cv::ctl
