// The course of one flow's progress as the operator and a program see it,
// built from what the flow reports as it goes (flash_progress.h): stages
// numbered from 1 in the order the flow enters them, each starting at its
// own 0 percent, the percent never going back within a stage. The flow's
// closing "Finished" stage is left to the line that reports its result.
#pragma once

#include <cstdint>
#include <string>

#include "flash_progress.h"

namespace cv::ctl {

struct ProgressPoint {
    int stage_number = 0;  // 0: no stage yet
    std::string stage;
    int percent = 0;
};

enum class ProgressChange { none, stage, percent };

class ProgressCourse {
public:
    // Takes one event in; what it changed.
    ProgressChange hear(const ProgressEvent& event);
    const ProgressPoint& point() const { return point_; }

private:
    ProgressPoint point_;
};

// {"type":"progress","command":...,"device":...,"stage":...,"stage_number":...,
//  "percent":...,"rehearsal":...}: one line, no line end.
std::string progress_json_line(const std::string& command, int device, bool rehearsal, const ProgressPoint& point);

// {"type":"end","command":...,"device":...,"rehearsal":...,"result":...}: the
// flow's last line.
std::string progress_end_json_line(const std::string& command, int device, bool rehearsal, std::int32_t result);

}  // namespace cv::ctl
