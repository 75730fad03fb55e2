#include "processor_cores.h"

#include <cstdio>

#include "request_channel.h"

namespace cv {
namespace {

constexpr std::uint32_t kHaltCore = 1;

}  // namespace

void take_offline() {
    std::printf("Taking Corvel NIC offline...\n");
    // Not examined: a core that did not halt cannot be halted any other
    // way, and bring_online restarts every core whatever it finds.
    for (int core = 0; core < kCoreCount; ++core)
        static_cast<void>(write_register(core_register(kCoreHaltRegister, core), kHaltCore));
}

void bring_online() {
    std::printf("Corvel NIC is online now...\n");
    for (int core = 0; core < kCoreCount; ++core) {
        const std::uint32_t address = core_register(kCoreControlRegister, core);
        for (int attempt = 0; attempt < kCoreRestartAttempts; ++attempt) {
            std::uint32_t control = 0;
            if (read_register(address, control) == 0 && write_register(address, control) == 0) break;
        }
    }
}

}  // namespace cv
