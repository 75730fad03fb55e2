// What the Flash Update page shows while an update or a restore runs: the
// stage text from the library's progress record and the progress bar's
// position as numbers.
#pragma once

#include <cstdint>
#include <string>

namespace desk {

inline constexpr int kHighestUpdateStage = 9;
inline constexpr const wchar_t* kRestoreStageText = L"Restore/Backup is in progress";

// The stage that an update shows for the record's stage field: its low
// byte, anything above 9 counting as 9.
int DisplayedUpdateStage(std::int32_t stageField);

// "( Updating : stage <n> of 9 stages ):- <label of stage n>".
std::wstring UpdateStageText(int stage);

// The progress bar as numbers: the page computes the position here and only
// hands the result to the control.
class ProgressBarModel {
public:
    static constexpr int kDefaultMax = 100;

    void SetRange(int minimum, int maximum);
    void SetPos(int position);  // clamped into the range
    // Moves the bar forward by `delta`, stopping at the maximum: within one
    // operation the bar never runs backwards.
    void Advance(int delta);

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Pos() const { return pos_; }

private:
    int min_ = 0;
    int max_ = kDefaultMax;
    int pos_ = 0;
};

// Moves the bar as an update reaches new stages: by 50 on reaching stage 4,
// by 10 on any other new stage, to the end on stage 9. Before stage 9 it
// stops one step short of the end, so that only "Finished" shows a full
// bar; it never moves back. A repeated stage or any poll after stage 9
// leaves it alone.
class UpdateProgress {
public:
    void Start() { lastStage_ = 0; }
    void OnStage(int stage, ProgressBarModel& bar);
    int LastStage() const { return lastStage_; }

private:
    int lastStage_ = 0;
};

// A restore sets no stages: every fourth poll moves the bar by 10, up to
// the 36th poll (90 after 72 seconds), then it rests.
class RestoreProgress {
public:
    void Start() { ticks_ = 0; }
    void OnTick(ProgressBarModel& bar);
    int Ticks() const { return ticks_; }

private:
    int ticks_ = 0;
};

}  // namespace desk
