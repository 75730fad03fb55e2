#include "flash_progress.h"

#include <atomic>
#include <cstdio>

namespace cv {
namespace {

// One writer thread, one polling reader: each field is an independent
// aligned 32-bit value, so relaxed atomics suffice.
std::atomic<std::int32_t> g_stage{0};
std::atomic<std::int32_t> g_percent{0};

// The percent most recently printed, shared by every phase; writer only.
std::int32_t g_last_shown = 0;

constexpr int kHighestUpdateStage = kUpdateStageCount - 1;
constexpr int kHighestAreaStage = kAreaStageCount - 1;

void store_le32(std::uint8_t* out, std::int32_t value) {
    const auto bits = std::uint32_t(value);
    for (int i = 0; i < 4; ++i) out[i] = std::uint8_t(bits >> (8 * i));
}

}  // namespace

void set_update_stage(int stage) {
    if (stage < 0 || stage > kHighestUpdateStage) return;
    std::printf("%d/%d - %s\n", stage, kHighestUpdateStage, kUpdateStageLabels[stage]);
    g_stage.store(stage, std::memory_order_relaxed);
}

void set_area_stage(int stage) {
    if (stage < 0 || stage > kHighestAreaStage) return;
    std::printf("%d/%d - %s\n", stage, kHighestAreaStage, kAreaStageLabels[stage]);
    g_stage.store(stage, std::memory_order_relaxed);
}

void report_percent(std::int32_t percent) {
    g_percent.store(percent, std::memory_order_relaxed);
    if (percent != g_last_shown) {
        std::printf("\r %3.3d%% ", int(percent));
        g_last_shown = percent;
    }
    std::fflush(stdout);
}

void finish_percent(std::int32_t percent) {
    report_percent(percent);
    std::printf(" - DONE\n");
    std::fflush(stdout);
}

std::int32_t percent_of(std::int64_t done, std::int64_t total) {
    if (total <= 0) return 0;
    return std::int32_t(done * 100 / total);
}

FlashProgress flash_progress() {
    return {g_stage.load(std::memory_order_relaxed), g_percent.load(std::memory_order_relaxed)};
}

std::int32_t copy_flash_progress(void* buffer) {
    if (buffer == nullptr) return -1;
    const FlashProgress record = flash_progress();
    auto* out = static_cast<std::uint8_t*>(buffer);
    store_le32(out, record.stage);
    store_le32(out + 4, record.percent);
    return 0;
}

void reset_flash_progress_for_tests() {
    g_stage.store(0, std::memory_order_relaxed);
    g_percent.store(0, std::memory_order_relaxed);
    g_last_shown = 0;
}

}  // namespace cv
