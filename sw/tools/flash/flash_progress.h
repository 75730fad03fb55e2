// The flash progress record {stage, percent} that long flash operations
// keep (a part of the process state, progress_record.h), and the console
// lines they print alongside it. Storing and printing are separate: the
// store functions never print, the print functions never store. One thread
// writes, another may poll the record at any time without a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "progress_record.h"
#include "progress_stages.h"

namespace cv {

struct Session;

// What a progress listener hears, on the flow's own thread, as it happens:
// a stage (update or area stage) or a step begun, with its label, or a
// percent that differs from the one stored before.
struct ProgressEvent {
    enum class Kind { stage, percent } kind;
    std::string_view label;    // stage: its label
    std::int32_t percent = 0;  // percent: the value stored
    // stage: the console line that announced it ("2/7 - Backing up flash"),
    // empty for a stage the console does not show.
    std::string_view line = {};
};
using ProgressListener = std::function<void(const ProgressEvent&)>;

// The listener of the flows that run from now on (an empty one: none).
// Set and cleared while no flow runs.
void set_progress_listener(Session& session, ProgressListener listener);

// A flow without stages of its own names the step it begins: heard by the
// listener only; the record and the console lines stay as they were.
void begin_progress_step(Session& session, const char* label);

// Stores the stage with the percent stored before (a stage's own first
// percent replaces it) and tells the listener. Prints nothing.
void store_stage(Session& session, UpdateStage stage);
void store_stage(Session& session, AreaStage stage);

// Stores the percent beside the stage and tells the listener when it
// differs from the one it heard last. Prints nothing.
void store_percent(Session& session, std::int32_t percent);

// "<index>/9 - <label>" or "<index>/14 - <label>" and a line end.
void print_stage(Session& session, UpdateStage stage);
void print_stage(Session& session, AreaStage stage);

// "\r <percent>% " (three digits at least) when it differs from the percent
// shown last; always flushes standard output.
void print_percent(Session& session, std::int32_t percent);

// What a flow does on reaching a stage: print_stage, then store_stage.
void begin_stage(Session& session, UpdateStage stage);
void begin_stage(Session& session, AreaStage stage);

// What a flow does at each step: store_percent, then print_percent.
void report_percent(Session& session, std::int32_t percent);

// report_percent(session, percent), then " - DONE" and a line end.
void finish_percent(Session& session, std::int32_t percent);

// floor(100 * done / total) on integers; 0 when total is not positive.
std::int32_t percent_of(std::int64_t done, std::int64_t total);

// The record as it stands: a pair that was stored, read in one access.
FlashProgress flash_progress(Session& session);

// Copies the record as 8 bytes (stage, then percent, little-endian) to
// `buffer`; -1 for a null buffer, else 0.
[[nodiscard]] std::int32_t copy_flash_progress(Session& session, void* buffer);

}  // namespace cv
