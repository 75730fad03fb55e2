// Fixture of the runner tests: a simulated one-board rig made active, a
// Session over it (through the interceptor) with its device selected, a record of the test requests
// sent, a scripted console for the operator prompts, and capture of
// standard output and standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console_capture.h"
#include "interceptor_transport.h"
#include "rig.h"
#include "session.h"

namespace cv::runnertest {

using testsupport::Output;

class RunnerTest : public testing::Test {
public:
    // The next scripted character, or end of input (the console seam reads it).
    int next_console_char();

protected:
    void TearDown() override;

    // Makes a rig of one single-port board of `board_type` on device 0 (its
    // flash built to verify cleanly) active and selects that device; the
    // counters and the record of test requests start empty.
    void start(std::uint32_t board_type);

    Session& session() { return session_; }
    cvsim::Rig& rig() { return *rig_; }
    cvsim::Port& port() { return *rig_->port(0); }
    cvsim::Board& board() { return *rig_->board_of_device(0); }

    // What the operator types; each console read takes the next character.
    void type_at_console(std::string text) { console_ = std::move(text); }
    std::size_t console_reads() const { return console_reads_; }

    // Runs `call` with the console captured; returns its result.
    template <class Call>
    auto captured(Call&& call) {
        return testsupport::captured(output_, std::forward<Call>(call));
    }
    const Output& output() const { return output_; }

    // Test ids of the test requests sent since start(), in order (a request
    // that then fails in transport included).
    std::vector<std::uint32_t> sent_tests() const;

private:
    Session session_{testsupport::interceptor_transport()};
    cvsim::Rig* rig_ = nullptr;
    std::string console_;
    std::size_t console_reads_ = 0;
    Output output_;
};

}  // namespace cv::runnertest
