// adapterctl's read commands on the 4 MiB flash of the simulated fiber board
// (built-in rig, device 0), and a rehearsed firmware update. Run with
//   cmake --preset native -B DIR && cmake --build DIR --target cv_adapterctl_bench
//   DIR/bin/cv_adapterctl_bench
// Goals: backup, verify and diff under 0.1 s each, a rehearsal under 0.3 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "commands.h"
#include "rehearsal.h"
#include "sim_image_builder.h"
#include "firmware_update.h"
#include "adapter_selection.h"
#include "session.h"
#include "transport.h"

namespace {

namespace fs = std::filesystem;

// The run's context on the built-in rig, in a scratch directory of its own,
// with the program's Session over the installed transport, as adapterctl's
// main() builds one.
const cv::ctl::Context& context() {
    static cv::Session session{cv::installed_transport()};
    static const cv::ctl::Context ctx = [] {
        const fs::path dir = fs::temp_directory_path() / "cv_adapterctl_bench";
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        cvsim::ImageConfig image;  // the fiber board's type and serial, a newer firmware
        image.firmware = {3, 5, 0};
        const std::vector<std::uint8_t> bytes = cvsim::build_image(image);
        std::ofstream("fiber_romimage", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                std::streamsize(bytes.size()));
        cv::ctl::Context c{session};
        c.inv.file = "diff_target.bin";
        std::ofstream("diff_target.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 std::streamsize(bytes.size()));
        c.boards = cv::ctl::board_inventory(session);
        return c;
    }();
    return ctx;
}

void BM_Backup(benchmark::State& state) {
    const auto& ctx = context();
    for (auto _ : state) {
        fs::remove("bench_backup.bin");
        if (cv::ctl::backup_command(ctx, 0, "bench_backup.bin").result != 0) state.SkipWithError("backup failed");
    }
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Verify(benchmark::State& state) {
    const auto& ctx = context();
    for (auto _ : state)
        if (cv::ctl::verify_command(ctx, 0).result != 0) state.SkipWithError("verify failed");
}
BENCHMARK(BM_Verify)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Diff(benchmark::State& state) {
    const auto& ctx = context();
    for (auto _ : state)
        if (cv::ctl::diff_command(ctx, 0).result != 0) state.SkipWithError("diff failed");
}
BENCHMARK(BM_Diff)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RehearsedUpdate(benchmark::State& state) {
    cv::Session& session = context().session;
    const std::string dir = fs::current_path().string();
    cv::RehearsalRequest request;
    request.devices = {0};
    request.flow = [dir](cv::Session& session) {
        if (cv::bind_exact_adapter(session, 0) != 0) return -1;
        return cv::update_firmware(session, dir.c_str());
    };
    for (auto _ : state) {
        const cv::RehearsalReport report = cv::rehearse(session, request);
        if (!report.ran || report.result != 0) state.SkipWithError("rehearsal failed");
    }
}
BENCHMARK(BM_RehearsedUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
