// The simulator host's side of the driver messages (simhost_protocol.h):
// answers one request message from the rig and writes the reply message.
// No Win32 here: the pipe is host_pipe.h's business.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rig.h"
#include "simhost_protocol.h"

namespace cvhost {

// Virtual time for a pause of `real_ms` between two requests. The programs
// pause on the real clock (the board report counts the core clock over a
// two-second Sleep) while the rig's counters follow its virtual clock, so
// the host carries pauses over in whole seconds: a pause counts as the
// whole second it comes within a quarter second short of or three quarters
// past (a busy machine makes the next request late, never early). So a
// two-second wait reads as two seconds, and the gaps between the requests
// of a running program count as none.
std::uint64_t virtual_pause_ms(std::uint64_t real_ms);

class HostSession {
public:
    explicit HostSession(cvsim::Rig& rig) : rig_(rig) {}

    // Answers the request `message` (`length` bytes) received at `now_ms`
    // on a monotonic real clock. Writes the reply into `reply` (room for
    // CV_HOST_MAX_MESSAGE bytes) and returns its length. A malformed
    // message is answered with error 87 and no block.
    std::size_t serve(const std::uint8_t* message, std::size_t length, std::uint8_t* reply, std::uint64_t now_ms);

    std::uint64_t requests() const { return requests_; }

private:
    std::size_t serve_devices(std::uint8_t* reply);
    std::size_t serve_block(const CvHostHeader& request, const std::uint8_t* block, std::size_t block_length,
                            std::uint8_t* reply);
    void carry_pause(std::uint64_t now_ms);

    cvsim::Rig& rig_;
    std::uint64_t requests_ = 0;
    bool served_before_ = false;
    std::uint64_t last_request_ms_ = 0;
};

}  // namespace cvhost
