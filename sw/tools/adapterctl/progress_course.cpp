/*
 * ProgressCourse filters a flow's events into stage and percent changes. The JSON helpers render
 * the current point, or the final result, as one compact line with keys in a fixed order.
 */
#include "progress_course.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace cv::ctl {
namespace {

using Line = nlohmann::ordered_json;

// ordered_json keeps insertion order, so every line starts with type, command and device.
Line line_head(const char* type, const std::string& command, int device) {
    Line line;
    line["type"] = type;
    line["command"] = command;
    line["device"] = device;
    return line;
}

// Compact, and invalid UTF-8 is replaced instead of throwing.
std::string dump(const Line& line) { return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

ProgressChange ProgressCourse::hear(const ProgressEvent& event) {
    if (event.kind == ProgressEvent::Kind::stage) {
        // The closing stage, or a repeat of the current one, is ignored; a new stage resets the
        // percent to 0.
        if (event.label == kClosingStageLabel || (point_.stage_number > 0 && event.label == point_.stage))
            return ProgressChange::none;
        point_ = {point_.stage_number + 1, std::string(event.label), 0};
        return ProgressChange::stage;
    }
    const int percent = std::clamp(int(event.percent), 0, 100);
    // A percent before any stage, or one not above the current, is dropped: 40 then 35 gives none.
    // Because of the clamp, 120 counts as 100.
    if (point_.stage_number == 0 || percent <= point_.percent) return ProgressChange::none;
    point_.percent = percent;
    return ProgressChange::percent;
}

std::string progress_json_line(const std::string& command, int device, bool rehearsal, const ProgressPoint& point) {
    Line line = line_head("progress", command, device);
    line["stage"] = point.stage;
    line["stage_number"] = point.stage_number;
    line["percent"] = point.percent;
    line["rehearsal"] = rehearsal;
    return dump(line);
}

std::string progress_end_json_line(const std::string& command, int device, bool rehearsal, std::int32_t result) {
    Line line = line_head("end", command, device);
    line["rehearsal"] = rehearsal;
    line["result"] = result;
    return dump(line);
}

}  // namespace cv::ctl
