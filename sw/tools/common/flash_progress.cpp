/*
 * Keeps the legacy Session's progress record: a stage and percent pair that can be read back or
 * copied out, a listener told of stage changes and new percents, and console lines showing the
 * same progress. begin_stage and report_percent both store and print. The store_ and print_
 * functions each do one half of that work.
 */
#include "flash_progress.h"

#include <cstdio>
#include <utility>

#include "session.h"
#include "result_codes.h"

namespace cv {
namespace {

void store_le32(std::uint8_t* out, std::int32_t value) {
    const auto bits = std::uint32_t(value);
    // Least significant byte first, so the copied pair is little-endian.
    for (int i = 0; i < 4; ++i) out[i] = std::uint8_t(bits >> (8 * i));
}

ProgressRecord& record() { return legacy_session().progress; }

void tell_listener(const ProgressEvent& event) {
    if (record().listener) record().listener(event);
}

void tell_stage(const char* label) {
    // Reset so that the first percent after a new stage reaches the listener even when it equals
    // the last one heard.
    record().last_heard = -1;
    tell_listener({ProgressEvent::Kind::stage, label, 0});
}

// Only the writer stores, so the percent it read is still the current one.
void store_stage_number(std::int32_t stage, const char* label) {
    PublishedProgress& published = record().published;
    published.store({stage, published.load().percent});
    tell_stage(label);
}

void print_stage_line(int stage, int highest, const char* label) { std::printf("%d/%d - %s\n", stage, highest, label); }

}  // namespace

void set_progress_listener(ProgressListener listener) { record().listener = std::move(listener); }

void begin_progress_step(const char* label) { tell_stage(label); }

void store_stage(UpdateStage stage) { store_stage_number(std::int32_t(stage), stage_label(stage)); }

void store_stage(AreaStage stage) { store_stage_number(std::int32_t(stage), stage_label(stage)); }

void store_percent(std::int32_t percent) {
    ProgressRecord& progress = record();
    progress.published.store({progress.published.load().stage, percent});
    // The listener hears a percent only when it changes, while the stored pair is updated on every
    // call.
    if (percent != progress.last_heard) {
        progress.last_heard = percent;
        tell_listener({ProgressEvent::Kind::percent, {}, percent});
    }
}

void print_stage(UpdateStage stage) { print_stage_line(int(stage), kHighestUpdateStage, stage_label(stage)); }

void print_stage(AreaStage stage) { print_stage_line(int(stage), kHighestAreaStage, stage_label(stage)); }

void print_percent(std::int32_t percent) {
    ProgressRecord& progress = record();
    if (percent != progress.last_shown) {
        // Three zero-padded digits after a carriage return; for example, 7 shows as " 007% " over
        // the previous line.
        std::printf("\r %3.3d%% ", int(percent));
        progress.last_shown = percent;
    }
    std::fflush(stdout);
}

void begin_stage(UpdateStage stage) {
    print_stage(stage);
    store_stage(stage);
}

void begin_stage(AreaStage stage) {
    print_stage(stage);
    store_stage(stage);
}

void report_percent(std::int32_t percent) {
    store_percent(percent);
    print_percent(percent);
}

void finish_percent(std::int32_t percent) {
    report_percent(percent);
    std::printf(" - DONE\n");
    std::fflush(stdout);
}

std::int32_t percent_of(std::int64_t done, std::int64_t total) {
    if (total <= 0) return 0;
    // The product is taken in 64 bits and truncated: 3 done of 64 gives 300 / 64 = 4.
    return std::int32_t(done * 100 / total);
}

FlashProgress flash_progress() { return record().published.load(); }

std::int32_t copy_flash_progress(void* buffer) {
    if (buffer == nullptr) return result::kFailed;
    const FlashProgress pair = flash_progress();
    auto* out = static_cast<std::uint8_t*>(buffer);
    store_le32(out, pair.stage);
    // The buffer must hold 8 bytes, with the stage at offset 0 and the percent at offset 4.
    store_le32(out + 4, pair.percent);
    return 0;
}

}  // namespace cv
