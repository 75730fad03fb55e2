// Runs the firmware update on a rig directory and dies like a power cut at
// a chosen point: the process ends at once, leaving the rig's flash file as
// far as the update came.
//
//   fw_power_cut_helper RIG_DIR WORK_DIR IMAGE_DIR CUT
//
// CUT is "none", "stage:S:K" (die before the K-th request sent while the
// update stage is S) or "write:ADDRESS" (die before the first flash word
// write at or above ADDRESS). Exit status: the update's result (255 for
// -1) when no cut happened.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "adapter_selection.h"
#include "firmware_update.h"
#include "flash_progress.h"
#include "interceptor_transport.h"
#include "rig.h"
#include "session.h"

namespace {

enum class CutKind { none, stage, write };

struct CutPoint {
    CutKind kind = CutKind::none;
    int stage = 0;
    unsigned long requests = 0;
    std::uint32_t address = 0;
};

CutPoint g_cut;
unsigned long g_seen = 0;
constexpr std::uint32_t kCmdWriteFlashWord = 51;

[[noreturn]] void power_cut() {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 99);
#else
    std::raise(SIGKILL);
#endif
    std::_Exit(99);
}

bool cut_now(cv::Session& session, const cv::testsupport::InterceptedRequest& request) {
    switch (g_cut.kind) {
        case CutKind::stage:
            return cv::flash_progress(session).stage == g_cut.stage && ++g_seen >= g_cut.requests;
        case CutKind::write:
            return request.command == kCmdWriteFlashWord && request.address >= g_cut.address;
        case CutKind::none:
            break;
    }
    return false;
}

bool parse_cut(const char* text, CutPoint& cut) {
    if (std::strcmp(text, "none") == 0) return true;
    if (std::sscanf(text, "stage:%d:%lu", &cut.stage, &cut.requests) == 2) {
        cut.kind = CutKind::stage;
        return true;
    }
    unsigned long address = 0;
    if (std::sscanf(text, "write:%lx", &address) == 1) {
        cut.kind = CutKind::write;
        cut.address = std::uint32_t(address);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || !parse_cut(argv[4], g_cut)) {
        std::fprintf(stderr, "usage: fw_power_cut_helper RIG_DIR WORK_DIR IMAGE_DIR none|stage:S:K|write:ADDRESS\n");
        return 2;
    }
    std::string error;
    std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig(argv[1], &error);
    if (!rig) {
        std::fprintf(stderr, "fw_power_cut_helper: %s\n", error.c_str());
        return 2;
    }
    cvsim::set_active_rig_for_tests(std::move(rig));
    cv::Session session{cv::testsupport::interceptor_transport()};
    cv::testsupport::set_interceptor([&session](cv::testsupport::InterceptedRequest& request) {
        if (cut_now(session, request)) power_cut();
    });
    std::filesystem::current_path(argv[2]);
    if (cv::probe_devices(session) != 0) return 2;
    const std::int32_t result = cv::update_firmware(session, argv[3]);
    std::fflush(stdout);
    return int(result & 0xFF);
}
