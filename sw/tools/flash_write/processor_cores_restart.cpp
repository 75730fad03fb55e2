// Restarting the cores after a flash rewrite: only the programs that
// rewrite the flash carry it.
#include <cstdio>

#include "processor_cores.h"
#include "processor_cores_restart.h"
#include "request_channel.h"
#include "session.h"

namespace cv {

void bring_online(Session& session) {
    std::fprintf(session.out, "Corvel NIC is online now...\n");
    for (int core = 0; core < kCoreCount; ++core) {
        const std::uint32_t address = core_register(kCoreControlRegister, core);
        for (int attempt = 0; attempt < kCoreRestartAttempts; ++attempt) {
            std::uint32_t control = 0;
            if (read_register(session, address, control) == 0 && write_register(session, address, control) == 0) break;
        }
    }
}

}  // namespace cv
