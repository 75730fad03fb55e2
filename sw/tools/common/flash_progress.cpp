#include "flash_progress.h"

#include <atomic>
#include <cstdio>
#include <utility>

#include "process_state.h"
#include "result_codes.h"

namespace cv {
namespace {

constexpr int kHighestUpdateStage = kUpdateStageCount - 1;
constexpr int kHighestAreaStage = kAreaStageCount - 1;

void store_le32(std::uint8_t* out, std::int32_t value) {
    const auto bits = std::uint32_t(value);
    for (int i = 0; i < 4; ++i) out[i] = std::uint8_t(bits >> (8 * i));
}

ProgressRecord& record() { return process_state().progress; }

void tell_listener(const ProgressEvent& event) {
    if (record().listener) record().listener(event);
}

void tell_stage(const char* label) {
    record().last_heard = -1;
    tell_listener({ProgressEvent::Kind::stage, label, 0});
}

}  // namespace

void set_progress_listener(ProgressListener listener) { record().listener = std::move(listener); }

void begin_progress_step(const char* label) { tell_stage(label); }

void set_update_stage(int stage) {
    if (stage < 0 || stage > kHighestUpdateStage) return;
    std::printf("%d/%d - %s\n", stage, kHighestUpdateStage, kUpdateStageLabels[stage]);
    record().stage.store(stage, std::memory_order_relaxed);
    tell_stage(kUpdateStageLabels[stage]);
}

void set_area_stage(int stage) {
    if (stage < 0 || stage > kHighestAreaStage) return;
    std::printf("%d/%d - %s\n", stage, kHighestAreaStage, kAreaStageLabels[stage]);
    record().stage.store(stage, std::memory_order_relaxed);
    tell_stage(kAreaStageLabels[stage]);
}

void report_percent(std::int32_t percent) {
    ProgressRecord& progress = record();
    progress.percent.store(percent, std::memory_order_relaxed);
    if (percent != progress.last_heard) {
        progress.last_heard = percent;
        tell_listener({ProgressEvent::Kind::percent, {}, percent});
    }
    if (percent != progress.last_shown) {
        std::printf("\r %3.3d%% ", int(percent));
        progress.last_shown = percent;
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
    const ProgressRecord& progress = record();
    return {progress.stage.load(std::memory_order_relaxed), progress.percent.load(std::memory_order_relaxed)};
}

std::int32_t copy_flash_progress(void* buffer) {
    if (buffer == nullptr) return result::kFailed;
    const FlashProgress record = flash_progress();
    auto* out = static_cast<std::uint8_t*>(buffer);
    store_le32(out, record.stage);
    store_le32(out + 4, record.percent);
    return 0;
}

}  // namespace cv
