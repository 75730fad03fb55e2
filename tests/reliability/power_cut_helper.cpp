// Runs one flash flow through its export on a rig directory and dies like
// a power cut of the host just before a chosen request, leaving the rig's
// flash and chip state files as far as the flow came.
//
//   reliability_cut_helper FLOW RIG_DIR WORK_DIR ARGUMENT CUT_AT INDEX
//
// FLOW is UpdateFlash, RestoreBackupFlash, SetMacAddr, UpdateBios or
// update_sector_digest; ARGUMENT the export's text argument; CUT_AT the
// request (1-based) the process dies before, 0 for none, or "e62+N": N
// requests after the first erase of sector 62 ("e62+0": just before that
// erase, when its journal is written and the sector still whole); INDEX
// the adapter index. Exit status: the flow's result (255 for -1) when no
// cut happened.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "adapterlib.h"
#include "console_input.h"
#include "digest_flow.h"
#include "flash_layout.h"
#include "interceptor_transport.h"
#include "library_session.h"
#include "no_console.h"
#include "request_block.h"
#include "rig.h"
#include "rom_controller.h"
#include "session.h"

namespace {

constexpr int kUsage = 2;
constexpr char kAfterUserSectorErase[] = "e62+";
unsigned long long g_cut_at = 0;
// "e62+N": the cut is placed once the erase of sector 62 is seen.
bool g_after_user_sector_erase = false;
unsigned long long g_after_erase = 0;
std::uint32_t g_rom_address = 0;

[[noreturn]] void die() {
    std::raise(SIGKILL);
    std::_Exit(99);
}

bool erases_user_sector(const std::uint8_t* block) {
    if (cv::get_u32(block, cv::kOffCommand) != cv::kCmdWriteRegister) return false;
    const std::uint32_t address = cv::get_u32(block, cv::kOffAddress);
    const std::uint32_t value = cv::get_u32(block, cv::kOffValue);
    if (address == cv::kRomAddressRegister) g_rom_address = value;
    return address == cv::kRomInstructionRegister && value == cv::kFlashSectorErase &&
           g_rom_address / cv::kSectorSize == std::uint32_t(cv::kUserSector);
}

// Dies before the simulator sees request g_cut_at.
void cut_power(cv::testsupport::InterceptedRequest& request) {
    const std::uint64_t sent = std::uint64_t(cv::testsupport::transport_counts().sends);
    if (g_after_user_sector_erase && g_cut_at == 0 && erases_user_sector(request.block)) {
        if (g_after_erase == 0) die();
        g_cut_at = sent + g_after_erase;
    }
    if (sent == g_cut_at) die();
}

// The exports work in `session`, lent to them by main().
std::int32_t run_flow(cv::Session& session, const std::string& flow, const char* argument, int index) {
    if (flow == "UpdateFlash") return UpdateFlash(index, argument);
    if (flow == "RestoreBackupFlash") return RestoreBackupFlash(index, argument);
    if (flow == "SetMacAddr") return SetMacAddr(index, argument);
    if (flow == "UpdateBios") return UpdateBios(index, argument);
    if (flow == "update_sector_digest") return cv::reliability::run_digest_flow(session, index);
    std::fprintf(stderr, "reliability_cut_helper: unknown flow %s\n", flow.c_str());
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: reliability_cut_helper FLOW RIG_DIR WORK_DIR ARGUMENT CUT_AT INDEX\n");
        return kUsage;
    }
    const std::string cut = argv[5];
    g_after_user_sector_erase = cut.rfind(kAfterUserSectorErase, 0) == 0;
    if (g_after_user_sector_erase)
        g_after_erase = std::strtoull(cut.c_str() + sizeof kAfterUserSectorErase - 1, nullptr, 10);
    else
        g_cut_at = std::strtoull(argv[5], nullptr, 10);
    std::string error;
    std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig(argv[2], &error);
    if (!rig) {
        std::fprintf(stderr, "reliability_cut_helper: %s\n", error.c_str());
        return kUsage;
    }
    cvsim::set_active_rig_for_tests(std::move(rig));
    cv::Session session{cv::testsupport::interceptor_transport()};
    cv::lend_library_session(&session);
    cv::testsupport::set_interceptor(cut_power);
    cv::set_console_input_for_tests(&cv::testsupport::kNoConsole);
    std::filesystem::current_path(argv[3]);
    const std::int32_t result = run_flow(session, argv[1], argv[4], std::atoi(argv[6]));
    std::fflush(stdout);
    cv::lend_library_session(nullptr);
    return int(result & 0xFF);
}
