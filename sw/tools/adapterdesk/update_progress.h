// What the Flash Update page shows while an update or a restore runs: the
// stage text from the library's progress record and the progress bar's
// position as numbers.
#pragma once

#include <cstdint>
#include <string>

namespace desk {

inline constexpr const wchar_t* kRestoreStageText = L"Restore/Backup is in progress";

// The stage that an update shows for the record's stage field: its low
// byte, anything above 9 counting as 9.
int displayed_update_stage(std::int32_t stage_field);

// "( Updating : stage <n> of 9 stages ):- <label of stage n>".
std::wstring update_stage_text(int stage);

// The progress bar as numbers: the page computes the position here and only
// hands the result to the control.
class ProgressBarModel {
public:
    static constexpr int kDefaultMax = 100;

    void set_range(int minimum, int maximum);
    void set_position(int position);  // clamped into the range
    // Moves the bar forward by `delta`, stopping at the maximum: within one
    // operation the bar never runs backwards.
    void advance(int delta);

    int minimum() const { return min_; }
    int maximum() const { return max_; }
    int position() const { return pos_; }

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
    void start() { last_stage_ = 0; }
    void on_stage(int stage, ProgressBarModel& bar);
    int last_stage() const { return last_stage_; }

private:
    int last_stage_ = 0;
};

// A restore sets no stages: every fourth poll moves the bar by 10, up to
// the 36th poll (90 after 72 seconds), then it rests.
class RestoreProgress {
public:
    void start() { ticks_ = 0; }
    void on_tick(ProgressBarModel& bar);
    int ticks() const { return ticks_; }

private:
    int ticks_ = 0;
};

}  // namespace desk
