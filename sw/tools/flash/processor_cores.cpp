// Halting the cores: what the maintenance flows and the temperature
// monitor do before anything else.
#include "processor_cores.h"

#include <cstdio>

#include "request_channel.h"
#include "session.h"

namespace cv {
namespace {

constexpr std::uint32_t kHaltCore = 1;

}  // namespace

void take_offline(Session& session) {
    std::fprintf(session.out, "Taking Corvel NIC offline...\n");
    // Not examined: a core that did not halt cannot be halted any other
    // way, and bring_online restarts every core whatever it finds.
    for (int core = 0; core < kCoreCount; ++core)
        static_cast<void>(write_register(session, core_register(kCoreHaltRegister, core), kHaltCore));
}

}  // namespace cv
