// A second process for the rig-file tests: loads a rig directory and writes
// the flash through the request path, then exits normally or dies at once
// (as a power cut of the host would leave it).
//
//   sim_rig_helper write DIR DEVICE ADDRESS VALUE [die]
//   sim_rig_helper erase DIR DEVICE ADDRESS [die]     unprotect, erase the sector
//   sim_rig_helper midflash DIR DEVICE [die]          halt the cores, unprotect, take
//                                                      the flash and sensor locks, as a
//                                                      flow half way through a rewrite
// Exit status 0, 1 on a bad command line, 2 when the rig does not load, 3
// when a step on the board fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rig.h"
#include "sim_client.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

static void die_now() {
    std::fflush(stdout);
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 9);
#else
    raise(SIGKILL);
#endif
    std::_Exit(9);
}

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: sim_rig_helper write DIR DEVICE ADDRESS VALUE [die] | erase DIR DEVICE ADDRESS [die]"
                     " | midflash DIR DEVICE [die]\n");
        return 1;
    }
    const std::string command = argv[1];
    std::string error;
    std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig(argv[2], &error);
    if (!rig) {
        std::fprintf(stderr, "sim_rig_helper: %s\n", error.c_str());
        return 2;
    }
    const int device = std::atoi(argv[3]);
    const auto address = argc >= 5 ? std::uint32_t(std::strtoul(argv[4], nullptr, 0)) : 0u;
    simtest::Client client(*rig, device);
    bool die = false;
    if (command == "midflash") {
        die = argc >= 5 && std::strcmp(argv[4], "die") == 0;
        client.take_offline();
        if (client.unprotect_flash() != 0 || client.lock_flash(10) != 0) return 3;
        if (client.rd(0x0611C020) == 0) return 3;
        client.wr(0x08202104, 0x48414C00);
    } else if (argc < 5) {
        return 1;
    } else if (command == "write" && argc >= 6) {
        const auto value = std::uint32_t(std::strtoul(argv[5], nullptr, 0));
        die = argc >= 7 && std::strcmp(argv[6], "die") == 0;
        if (client.lock_flash(10) != 0) return 3;
        const int status = client.write_flash_word(address, value);
        client.unlock_flash();
        if (status != 0) return 3;
    } else if (command == "erase") {
        die = argc >= 6 && std::strcmp(argv[5], "die") == 0;
        client.unprotect_flash();
        if (client.erase_sector(address) != 0) return 3;
    } else {
        return 1;
    }
    std::printf("done\n");
    if (die) die_now();
    return 0;
}
