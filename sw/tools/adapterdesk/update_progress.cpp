#include "update_progress.h"

#include <algorithm>

#include "flash_progress.h"
#include "record_fields.h"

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
    const int stage = static_cast<int>(static_cast<std::uint32_t>(stageField) & kStageByteMask);
    return stage > kHighestUpdateStage ? kHighestUpdateStage : stage;
}

std::wstring UpdateStageText(int stage) {
    const int shown = (stage < 0 || stage > kHighestUpdateStage) ? kHighestUpdateStage : stage;
    return L"( Updating : stage " + std::to_wstring(shown) + L" of " + std::to_wstring(kHighestUpdateStage) +
           L" stages ):- " + WidenBytes(cv::kUpdateStageLabels[static_cast<std::size_t>(shown)]);
}

void ProgressBarModel::SetRange(int minimum, int maximum) {
    min_ = minimum;
    max_ = std::max(minimum, maximum);
    pos_ = std::clamp(pos_, min_, max_);
}

void ProgressBarModel::SetPos(int position) { pos_ = std::clamp(position, min_, max_); }

void ProgressBarModel::Advance(int delta) {
    const long long next = static_cast<long long>(pos_) + delta;
    pos_ = static_cast<int>(std::clamp<long long>(next, min_, max_));
}

void UpdateProgress::OnStage(int stage, ProgressBarModel& bar) {
    if (lastStage_ == kHighestUpdateStage || stage == lastStage_) return;
    lastStage_ = stage;
    if (stage == kHighestUpdateStage) {
        bar.SetPos(bar.Max());
        return;
    }
    const int ceiling = std::max(bar.Pos(), bar.Max() - kStep);
    bar.Advance(stage == kBigStepStage ? kBigStep : kStep);
    if (bar.Pos() > ceiling) bar.SetPos(ceiling);
}

void RestoreProgress::OnTick(ProgressBarModel& bar) {
    ++ticks_;
    if (ticks_ <= kRestoreLastMovingTick && ticks_ % kRestoreTicksPerStep == 0) bar.Advance(kStep);
}

}  // namespace desk
