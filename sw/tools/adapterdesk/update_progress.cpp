/*
 * Computes the Flash Update page's stage text and progress bar position as plain numbers.
 * UpdateProgress and RestoreProgress each move a ProgressBarModel that keeps the position inside
 * its range. Their start() must be called before each operation to reset the stage or tick count.
 */
#include "update_progress.h"

#include <algorithm>

#include "flash_progress.h"
#include "record_fields.h"

namespace desk {

namespace {

constexpr std::uint32_t kStageByteMask = 0xFF;
using cv::kHighestUpdateStage;
constexpr int kBigStepStage = int(cv::UpdateStage::backup);
constexpr int kBigStep = 50;
constexpr int kStep = 10;
constexpr int kRestoreTicksPerStep = 4;
constexpr int kRestoreLastMovingTick = 36;

}  // namespace

int displayed_update_stage(std::int32_t stage_field) {
    // Only the low byte counts: a field of 0x0103 gives stage 3, and a negative field such as -1
    // masks to 0xFF and so shows the highest stage.
    const int stage = static_cast<int>(static_cast<std::uint32_t>(stage_field) & kStageByteMask);
    return stage > kHighestUpdateStage ? kHighestUpdateStage : stage;
}

std::wstring update_stage_text(int stage) {
    const int shown = (stage < 0 || stage > kHighestUpdateStage) ? kHighestUpdateStage : stage;
    return L"( Updating : stage " + std::to_wstring(shown) + L" of " + std::to_wstring(kHighestUpdateStage) +
           L" stages ):- " + widen_bytes(cv::kUpdateStageLabels[static_cast<std::size_t>(shown)]);
}

void ProgressBarModel::set_range(int minimum, int maximum) {
    min_ = minimum;
    // A maximum below the minimum collapses the range to the minimum alone, and the old position
    // is pulled into the new range.
    max_ = std::max(minimum, maximum);
    pos_ = std::clamp(pos_, min_, max_);
}

void ProgressBarModel::set_position(int position) { pos_ = std::clamp(position, min_, max_); }

void ProgressBarModel::advance(int delta) {
    // Summed in long long, so a delta near INT_MAX cannot overflow before the clamp.
    const long long next = static_cast<long long>(pos_) + delta;
    pos_ = static_cast<int>(std::clamp<long long>(next, min_, max_));
}

void UpdateProgress::on_stage(int stage, ProgressBarModel& bar) {
    // Once the highest stage has been seen, later polls do nothing until start() resets
    // last_stage_ to 0.
    if (last_stage_ == kHighestUpdateStage || stage == last_stage_) return;
    last_stage_ = stage;
    if (stage == kHighestUpdateStage) {
        bar.set_position(bar.maximum());
        return;
    }
    // The ceiling is taken before advancing. With maximum 100 and position 30 it is 90: the backup
    // stage adds 50 to reach 80, the next stage reaches 90, and later ones stay at 90. A position
    // already above 90 becomes the ceiling itself, so the bar holds still.
    const int ceiling = std::max(bar.position(), bar.maximum() - kStep);
    bar.advance(stage == kBigStepStage ? kBigStep : kStep);
    if (bar.position() > ceiling) bar.set_position(ceiling);
}

void RestoreProgress::on_tick(ProgressBarModel& bar) {
    ++ticks_;
    // Ticks 4, 8 and so on up to 36 each add 10: nine steps, taking a 0 to 100 bar from 0 to 90.
    if (ticks_ <= kRestoreLastMovingTick && ticks_ % kRestoreTicksPerStep == 0) bar.advance(kStep);
}

}  // namespace desk
