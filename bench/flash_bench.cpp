// Cost of one request through the simulated channel, of one sector's MD5
// over flash words, and of a full flash verification. Run with
//   cmake --preset native && cmake --build --preset native --target cv_bench
//   build/native/bin/cv_bench
#include <benchmark/benchmark.h>

#include <cstdint>

#include "adapter_selection.h"
#include "flash_verify.h"
#include "md5_digest.h"
#include "request_channel.h"
#include "session.h"
#include "transport.h"

namespace {

// Probes the adapters in `session` and selects the first, outside the
// timed loop.
void select_first_adapter(cv::Session& session) {
    if (cv::probe_devices(session) != 0 || cv::select_adapter(session, 0) != 0) std::abort();
}

void BM_RegisterRead(benchmark::State& state) {
    cv::Session session{cv::installed_transport()};
    select_first_adapter(session);
    std::uint32_t value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(cv::read_register(session, 0x06100008, value));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegisterRead);

void BM_FlashWordRead(benchmark::State& state) {
    cv::Session session{cv::installed_transport()};
    select_first_adapter(session);
    std::uint32_t value = 0;
    std::uint32_t address = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cv::read_flash_word(session, address, value));
        address = (address + 4) & 0x3FFFFC;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlashWordRead);

void BM_Md5FlashSector(benchmark::State& state) {
    cv::Session session{cv::installed_transport()};
    select_first_adapter(session);
    cv::Md5Digest digest{};
    for (auto _ : state) benchmark::DoNotOptimize(cv::md5_flash(session, 0x10000, 0x10000, digest));
    state.SetBytesProcessed(state.iterations() * 0x10000);
}
BENCHMARK(BM_Md5FlashSector)->Unit(benchmark::kMicrosecond);

void BM_VerifyFlash(benchmark::State& state) {
    cv::Session session{cv::installed_transport()};
    select_first_adapter(session);
    for (auto _ : state) {
        if (cv::verify_flash(session, cv::DigestVariant::console) != 0) state.SkipWithError("flash did not verify");
    }
}
BENCHMARK(BM_VerifyFlash)->Unit(benchmark::kMillisecond);

}  // namespace
