// Test fixture: the channel over the fake driver, in a Session of the test's
// own (a fresh device table), and per-call capture of standard output and standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "device_table.h"
#include "fake_driver.h"
#include "session.h"
#include "transport.h"

namespace cvtest {

struct Output {
    std::string out;
    std::string err;
};

inline void start_capture() {
    std::fflush(stdout);
    std::fflush(stderr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
}

inline Output end_capture() {
    std::fflush(stdout);
    std::fflush(stderr);
    Output output;
    output.out = testing::internal::GetCapturedStdout();
    output.err = testing::internal::GetCapturedStderr();
    return output;
}

// Runs `call` with the console captured; stores what it printed.
template <class Call>
auto captured(Output& output, Call&& call) {
    start_capture();
    auto result = call();
    output = end_capture();
    return result;
}

class ChannelTest : public testing::Test {
protected:
    void SetUp() override { reset_fake_driver(); }

    FakeDriver& fake = fake_driver();
    // The test's Session, sending to the fake.
    cv::Session session_{fake_transport()};
};

}  // namespace cvtest
