// Wall-clock time of the two longest flash flows, measured inside one
// process so that a host's start-up cost (Wine's, say) does not count: a
// whole-flash verification as the console tool runs it, and a complete
// firmware update through the export, both on an in-memory copy of the
// built-in simulated rig. Runs natively and as a Windows program; prints one
// line per flow and exits 1 when a flow fails.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "adapter_selection.h"
#include "adapterlib.h"
#include "device_table.h"
#include "flash_verify.h"
#include "library_session.h"
#include "rig.h"
#include "session.h"
#include "sim_image_builder.h"
#include "transport_sim.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;

// The image for the built-in rig's 10G Fiber board, with a new firmware.
void write_fiber_image(const fs::path& directory) {
    cvsim::ImageConfig config;
    config.serial = "MX7A0001";
    config.firmware = cvsim::Version{4, 1, 300};
    const std::vector<std::uint8_t> image = cvsim::build_image(config);
    fs::create_directories(directory);
    std::ofstream(directory / "fiber_romimage", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
}

// The best of kRounds runs of `flow`, each on a fresh in-memory built-in rig
// in a fresh Session over the simulator (the device table unprobed), lent
// to the exports.
template <typename Flow>
double best_seconds(Flow flow, bool* failed) {
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        cvsim::set_active_rig_for_tests(cvsim::make_default_rig());
        cv::Session session{cv::sim_transport()};
        cv::lend_library_session(&session);
        const Clock::time_point start = Clock::now();
        if (flow(session) != 0) *failed = true;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        cv::lend_library_session(nullptr);
        if (seconds < best) best = seconds;
    }
    return best;
}

}  // namespace

int main() {
    const fs::path work = fs::temp_directory_path() / "cv_flow_timing";
    fs::remove_all(work);
    fs::create_directories(work);
    fs::current_path(work);
    write_fiber_image("images");

    // The flows' own console lines would dwarf the figures.
    std::FILE* quiet = std::freopen(fs::path("flows.log").string().c_str(), "w", stdout);
    bool failed = false;
    const double verify = best_seconds(
        [](cv::Session& session) {
            return cv::select_interface(session, "CV_NIC", nullptr) == 0
                       ? cv::verify_flash(session, cv::DigestVariant::console)
                       : -1;
        },
        &failed);
    const double update = best_seconds([](cv::Session&) { return UpdateFlash(0, "images"); }, &failed);
    if (quiet != nullptr) std::fclose(stdout);

    std::fprintf(stderr, "flash verification (console tool): %.3f s\n", verify);
    std::fprintf(stderr, "full firmware update (export):     %.3f s\n", update);
    if (failed) std::fprintf(stderr, "a flow failed; see %s\n", (work / "flows.log").string().c_str());
    return failed ? 1 : 0;
}
