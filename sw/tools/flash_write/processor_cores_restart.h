// Restarting the processor cores after a flash rewrite.
#pragma once

namespace cv {

struct Session;

// Prints its notice and restarts cores 0 to 3 by writing each control
// register back with the value read from it. A core whose read or write
// fails is tried again, up to kCoreRestartAttempts times, so that one lost
// request cannot leave it halted.
inline constexpr int kCoreRestartAttempts = 3;
void bring_online(Session& session);

}  // namespace cv
