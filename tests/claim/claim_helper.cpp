// A second program for the claim's process tests, on the rig CV_NIC_SIM
// names:
//
//   claim_helper hold DEVICE READY RELEASE
//       claims the board of DEVICE as a flow does, creates the file READY,
//       and keeps the claim until the file RELEASE exists; exit status 0,
//       or the claim's result (9) when it was refused;
//   claim_helper die-holding-flash-lock DEVICE
//       takes the board's flash lock and dies at once (SIGKILL), as a
//       program killed between its lock and its release does.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "adapter_selection.h"
#include "flash_lock.h"
#include "flow_claim.h"
#include "transport_choice.h"
#include "session.h"
#include "transport.h"

namespace {

[[noreturn]] void die() {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 99);
#else
    std::raise(SIGKILL);
#endif
    std::_Exit(99);
}

int hold(cv::Session& session, int device, const char* ready, const char* release) {
    if (cv::bind_exact_adapter(session, device) != 0) return 2;
    const cv::FlowClaim claim(session);
    if (!claim.held()) return claim.result();
    std::ofstream(ready) << "held\n";
    while (!std::filesystem::exists(release)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}

int die_holding_flash_lock(cv::Session& session, int device) {
    if (cv::bind_exact_adapter(session, device) != 0) return 2;
    if (cv::lock_flash(session) != 0) return 3;
    die();
}

}  // namespace

int main(int argc, char** argv) {
    cv::install_transport_from_environment();
    cv::Session session{cv::installed_transport()};
    if (argc == 5 && std::strcmp(argv[1], "hold") == 0) return hold(session, std::atoi(argv[2]), argv[3], argv[4]);
    if (argc == 3 && std::strcmp(argv[1], "die-holding-flash-lock") == 0)
        return die_holding_flash_lock(session, std::atoi(argv[2]));
    std::fprintf(stderr, "usage: claim_helper hold DEVICE READY RELEASE | die-holding-flash-lock DEVICE\n");
    return 2;
}
