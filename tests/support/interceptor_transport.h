// The simulated transport with a test's hand in front of it. Every device
// open and request block is counted; the interceptor a test sets sees each
// request before the simulator and may note it, answer it in the
// simulator's place (status 0 and a value) or fail it in transport, or do
// anything else at that moment (take a lock away, end the process).
// A test builds its Session over it: Session session{interceptor_transport()}.
#pragma once

#include <cstdint>
#include <functional>

#include "transport.h"

namespace cv::testsupport {

struct InterceptedRequest {
    const std::uint8_t* block;  // the request block as sent
    std::uint32_t command;
    std::uint32_t address;
    std::uint32_t value;
    // Set to reply with status 0 and `reply_value` instead of the simulator.
    bool answered = false;
    std::uint32_t reply_value = 0;
    // Set to a system error code to fail the request in transport.
    std::uint32_t transport_error = 0;
};
using Interceptor = std::function<void(InterceptedRequest&)>;

Transport interceptor_transport();

// nullptr lets every request through.
void set_interceptor(Interceptor interceptor);

struct TransportCounts {
    long opens = 0;
    long sends = 0;
};

// Opens and sends since the last reset.
TransportCounts transport_counts();
void reset_transport_counts();

// No interceptor and the counts at zero, as before the first test.
void reset_interceptor();

}  // namespace cv::testsupport
