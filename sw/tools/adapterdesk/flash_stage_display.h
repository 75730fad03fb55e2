// What the Flash Update page's 2000 ms timer shows for each poll of the
// library's flash progress record: the stage text and the bar's movement.
#pragma once

#include <cstdint>
#include <string>

#include "progress_bar_model.h"

namespace desk {

inline constexpr int kHighestUpdateStage = 9;
inline constexpr const wchar_t* kRestoreStageText = L"Restore/Backup is in progress";

// The stage that an update shows for the record's stage field: its low
// byte, anything above 9 counting as 9.
int DisplayedUpdateStage(std::int32_t stageField);

// "( Updating : stage <n> of 9 stages ):- <label of stage n>".
std::wstring UpdateStageText(int stage);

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
