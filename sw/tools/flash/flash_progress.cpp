/*
 * Tracks flash progress for each session in session.progress. It holds a published
 * stage-and-percent pair that flash_progress and copy_flash_progress read, an optional listener
 * that hears stage and percent events, and two last-value fields that stop repeats reaching the
 * listener and the console. begin_stage prints the stage line, publishes the stage and tells the
 * listener. report_percent publishes, notifies and prints a percent, and finish_percent ends the
 * console line.
 */
#include "flash_progress.h"

#include <cstdio>
#include <string>
#include <utility>

#include "session.h"
#include "result_codes.h"

namespace cv {
namespace {

void store_le32(std::uint8_t* out, std::int32_t value) {
    const auto bits = std::uint32_t(value);
    for (int i = 0; i < 4; ++i) out[i] = std::uint8_t(bits >> (8 * i));
}

void tell_listener(ProgressRecord& record, const ProgressEvent& event) {
    if (record.listener) record.listener(event);
}

void tell_stage(ProgressRecord& record, const char* label, std::string_view line = {}) {
    // Resetting to -1 makes the first percent of a new stage reach the listener, even when it
    // equals the last one heard.
    record.last_heard = -1;
    tell_listener(record, {ProgressEvent::Kind::stage, label, 0, line});
}

// Only the writer stores, so the percent it read is still the current one.
void store_stage_number(ProgressRecord& record, std::int32_t stage, const char* label, std::string_view line = {}) {
    PublishedProgress& published = record.published;
    published.store({stage, published.load().percent});
    tell_stage(record, label, line);
}

// "2/7 - Backing up flash": a stage as the console shows it.
std::string stage_line(int stage, int highest, const char* label) {
    return std::to_string(stage) + "/" + std::to_string(highest) + " - " + label;
}

void print_stage_line(Session& session, const std::string& line) { std::fprintf(session.out, "%s\n", line.c_str()); }

template <typename Stage>
void begin_stage_of(Session& session, Stage stage, int highest) {
    const std::string line = stage_line(int(stage), highest, stage_label(stage));
    print_stage_line(session, line);
    store_stage_number(session.progress, std::int32_t(stage), stage_label(stage), line);
}

}  // namespace

void set_progress_listener(Session& session, ProgressListener listener) { session.progress.listener = std::move(listener); }

void begin_progress_step(Session& session, const char* label) { tell_stage(session.progress, label); }

void store_stage(Session& session, UpdateStage stage) {
    store_stage_number(session.progress, std::int32_t(stage), stage_label(stage));
}

void store_stage(Session& session, AreaStage stage) {
    store_stage_number(session.progress, std::int32_t(stage), stage_label(stage));
}

void store_percent(Session& session, std::int32_t percent) {
    ProgressRecord& progress = session.progress;
    // The percent is always published, but the listener hears it only when it changed.
    progress.published.store({progress.published.load().stage, percent});
    if (percent != progress.last_heard) {
        progress.last_heard = percent;
        tell_listener(progress, {ProgressEvent::Kind::percent, {}, percent});
    }
}

void print_stage(Session& session, UpdateStage stage) {
    print_stage_line(session, stage_line(int(stage), kHighestUpdateStage, stage_label(stage)));
}

void print_stage(Session& session, AreaStage stage) {
    print_stage_line(session, stage_line(int(stage), kHighestAreaStage, stage_label(stage)));
}

void print_percent(Session& session, std::int32_t percent) {
    ProgressRecord& progress = session.progress;
    if (percent != progress.last_shown) {
        // The carriage return redraws the same console line, and %3.3d pads to three digits with
        // zeros, so 7 shows as " 007% ".
        std::fprintf(session.out, "\r %3.3d%% ", int(percent));
        progress.last_shown = percent;
    }
    // Flushed on every call, also when the percent was unchanged and nothing was printed.
    std::fflush(session.out);
}

void begin_stage(Session& session, UpdateStage stage) { begin_stage_of(session, stage, kHighestUpdateStage); }

void begin_stage(Session& session, AreaStage stage) { begin_stage_of(session, stage, kHighestAreaStage); }

void report_percent(Session& session, std::int32_t percent) {
    store_percent(session, percent);
    print_percent(session, percent);
}

void finish_percent(Session& session, std::int32_t percent) {
    report_percent(session, percent);
    // Ends the line that print_percent keeps rewriting.
    std::fprintf(session.out, " - DONE\n");
    std::fflush(session.out);
}

std::int32_t percent_of(std::int64_t done, std::int64_t total) {
    // An empty or negative total gives 0. Otherwise the product is taken in 64 bits and truncated,
    // so 3 of 8 gives 37.
    if (total <= 0) return 0;
    return std::int32_t(done * 100 / total);
}

FlashProgress flash_progress(Session& session) { return session.progress.published.load(); }

std::int32_t copy_flash_progress(Session& session, void* buffer) {
    // A null buffer gets the failure code and nothing is written.
    if (buffer == nullptr) return result::kFailed;
    const FlashProgress pair = flash_progress(session);
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Eight bytes, little-endian: stage at offset 0, percent at offset 4. A negative value keeps
    // its two's-complement bits, so -1 becomes FF FF FF FF.
    store_le32(out, pair.stage);
    store_le32(out + 4, pair.percent);
    return 0;
}

}  // namespace cv
