/*
 * Turns the polled stage field into the stage an update shows and its text, and moves a progress
 * bar model during an update or a restore. UpdateProgress remembers the last stage, so repeated
 * polls do nothing. RestoreProgress only counts polls. Start resets either one and has to be
 * called before each operation.
 */
#include "flash_stage_display.h"

#include <algorithm>

#include "flash_progress.h"
#include "text_convert.h"

namespace desk {

namespace {

constexpr std::uint32_t kStageByteMask = 0xFF;
constexpr int kBigStepStage = 4;
constexpr int kBigStep = 50;
constexpr int kStep = 10;
constexpr int kRestoreTicksPerStep = 4;
constexpr int kRestoreLastMovingTick = 36;

}  // namespace

int DisplayedUpdateStage(std::int32_t stageField) {
    // Only the low byte counts: 0x0103 shows stage 3, and 12 shows stage 9.
    const int stage = static_cast<int>(static_cast<std::uint32_t>(stageField) & kStageByteMask);
    return stage > kHighestUpdateStage ? kHighestUpdateStage : stage;
}

std::wstring UpdateStageText(int stage) {
    // An out-of-range stage is shown as 9, which keeps the label index within 0..9.
    const int shown = (stage < 0 || stage > kHighestUpdateStage) ? kHighestUpdateStage : stage;
    return L"( Updating : stage " + std::to_wstring(shown) + L" of " +
           std::to_wstring(kHighestUpdateStage) + L" stages ):- " +
           WidenBytes(cv::kUpdateStageLabels[static_cast<std::size_t>(shown)]);
}

void UpdateProgress::OnStage(int stage, ProgressBarModel& bar) {
    if (lastStage_ == kHighestUpdateStage || stage == lastStage_) return;
    lastStage_ = stage;
    if (stage == kHighestUpdateStage) {
        bar.SetPos(bar.Max());
        return;
    }
    // The ceiling is one step short of the end, but never below the current position. With a
    // maximum of 100 at position 40, stage 4 advances to 90 and stops there. At position 95, any
    // stage stays at 95.
    const int ceiling = std::max(bar.Pos(), bar.Max() - kStep);
    bar.Advance(stage == kBigStepStage ? kBigStep : kStep);
    if (bar.Pos() > ceiling) bar.SetPos(ceiling);
}

void RestoreProgress::OnTick(ProgressBarModel& bar) {
    ++ticks_;
    // Polls 4, 8, …, 36 move the bar, nine steps of 10, for 90 in all.
    if (ticks_ <= kRestoreLastMovingTick && ticks_ % kRestoreTicksPerStep == 0) bar.Advance(kStep);
}

}  // namespace desk
