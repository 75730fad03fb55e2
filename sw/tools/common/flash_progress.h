// The flash progress record {stage, percent} that long flash operations
// keep (a part of the process state, process_state.h), and the console
// lines they print alongside it. One thread writes, another may poll the
// record at any time without a lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace cv {

inline constexpr int kUpdateStageCount = 10;  // highest index 9
inline constexpr int kAreaStageCount = 15;    // highest index 14

// Labels of the firmware update's stages; the desktop tool shows the same.
inline constexpr std::array<const char*, kUpdateStageCount> kUpdateStageLabels = {
    "Init",
    "Extracting Romimage",
    "Copying reserved area",
    "Calculating MD5",
    "Backing up current flash",
    "Erasing flash",
    "Updating flash",
    "Verifying Flash MD5",
    "Performing cleanup",
    "Finished",
};

inline constexpr std::array<const char*, kAreaStageCount> kAreaStageLabels = {
    "Init",
    "Backing up current flash",
    "Backing up primary image",
    "Saving primary image to secondary space",
    "Erasing flash",
    "CRB Init backup",
    "Bootloader",
    "Firmware Image",
    "User area",
    "VPD area",
    "Calculating MD5",
    "Verifying flash",
    "Verifying MD5",
    "Performing cleanup",
    "Finished",
};

struct FlashProgress {
    std::int32_t stage;
    std::int32_t percent;
};

// What a progress listener hears, on the flow's own thread, as it happens:
// a stage (update or area stage) or a step begun, with its label, or a
// percent that differs from the one stored before.
struct ProgressEvent {
    enum class Kind { stage, percent } kind;
    std::string_view label;    // stage: its label
    std::int32_t percent = 0;  // percent: the value stored
};
using ProgressListener = std::function<void(const ProgressEvent&)>;

// The listener of the flows that run from now on (an empty one: none).
// Set and cleared while no flow runs.
void set_progress_listener(ProgressListener listener);

// A flow without stages of its own names the step it begins: heard by the
// listener only; the record and the console lines stay as they were.
void begin_progress_step(const char* label);

// Prints "<index>/9 - <label>" and stores the index as the stage.
void set_update_stage(int stage);

// Prints "<index>/14 - <label>" and stores the index as the stage.
void set_area_stage(int stage);

// Stores the percent; prints its line only when it differs from the
// percent shown last; always flushes standard output.
void report_percent(std::int32_t percent);

// report_percent(percent), then " - DONE" and a line end.
void finish_percent(std::int32_t percent);

// floor(100 * done / total) on integers; 0 when total is not positive.
std::int32_t percent_of(std::int64_t done, std::int64_t total);

// The record as it stands (each field read in one access).
FlashProgress flash_progress();

// Copies the record as 8 bytes (stage, then percent, little-endian) to
// `buffer`; -1 for a null buffer, else 0.
[[nodiscard]] std::int32_t copy_flash_progress(void* buffer);

}  // namespace cv
