// Captures what a call prints on standard output and standard error, so
// that tests can compare console texts byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

namespace cv::testsupport {

// The text written so far to a stream opened with std::tmpfile (a Session's
// own output or error stream in a test).
inline std::string text_of(std::FILE* stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, stream)) > 0;) text.append(chunk, n);
    return text;
}

struct Output {
    std::string out;
    std::string err;
};

// Runs `call` with both streams captured into `output`; returns its result.
template <class Call>
auto captured(Output& output, Call&& call) {
    std::fflush(stdout);
    std::fflush(stderr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    struct Restore {
        Output& output;
        ~Restore() {
            std::fflush(stdout);
            std::fflush(stderr);
            output.out = testing::internal::GetCapturedStdout();
            output.err = testing::internal::GetCapturedStderr();
        }
    } restore{output};
    return std::forward<Call>(call)();
}

// Runs `action` with both streams captured; returns what it printed.
template <class Action>
Output capture(Action&& action) {
    Output output;
    captured(output, [&] {
        std::forward<Action>(action)();
        return 0;
    });
    return output;
}

}  // namespace cv::testsupport
