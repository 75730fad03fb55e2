// Cost of a whole firmware update on the simulated adapter: image check
// and read, reserved-area copy, digest table, 4 MiB backup file, erase,
// write of every word, verification. Run with
//   cmake --preset native -DCV_BUILD_BENCH=ON && cmake --build --preset native --target cv_update_bench
//   build/native/bin/cv_update_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "adapter_selection.h"
#include "device_table.h"
#include "firmware_update.h"
#include "rig.h"
#include "session.h"
#include "sim_image_builder.h"
#include "transport.h"

namespace {

namespace fs = std::filesystem;

// A working directory with the fiber board's ROM image in it.
fs::path prepare_directory() {
    const fs::path dir = fs::temp_directory_path() / ("cv_update_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    cvsim::ImageConfig config;
    config.board_type = 11;
    config.firmware = cvsim::Version{4, 1, 300};
    config.firmware_seed = 0xBE7C;
    const std::vector<std::uint8_t> image = cvsim::build_image(config);
    std::ofstream(dir / "fiber_romimage", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    return dir;
}

// Sends standard output to /dev/null while alive: the percent lines would
// otherwise bury the results.
class QuietStdout {
public:
    QuietStdout() : saved_(dup(1)) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

void BM_FlashUpdate(benchmark::State& state) {
    const fs::path dir = prepare_directory();
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    std::optional<cv::Session> session;
    for (auto _ : state) {
        state.PauseTiming();
        cvsim::set_active_rig_for_tests(cvsim::make_default_rig());
        session.emplace(cv::installed_transport());
        state.ResumeTiming();
        std::int32_t result = 0;
        {
            QuietStdout quiet;
            if (cv::probe_devices(*session) == 0) result = cv::update_firmware(*session, dir.string().c_str());
        }
        if (result != 0) state.SkipWithError("the update failed");
    }
    fs::current_path(old);
    fs::remove_all(dir);
}
BENCHMARK(BM_FlashUpdate)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
