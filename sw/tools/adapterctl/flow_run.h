// A flow run on a worker thread while its progress is shown on standard
// error as the flow reports it: a bar redrawn in place (on a terminal),
// one line per stage (elsewhere), one JSON line per stage and percent
// (--progress=json) or nothing (--progress=none). The flow's own console
// lines, its failure texts too, go where the Session's output goes (the
// run's log).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace cv {
struct Session;
}  // namespace cv

namespace cv::ctl {

enum class ProgressMode { bar, plain, json, none };

// The mode --progress names ("bar", "plain", "json", "none"); without one,
// the bar on a terminal and plain lines elsewhere.
ProgressMode progress_mode(const std::string& asked);

struct FlowView {
    std::string title;       // "update", "restore", ...
    int device = -1;         // the device the flow was asked for
    bool rehearsal = false;  // the flow runs on a clone of the board
    ProgressMode mode = ProgressMode::plain;
};

// Runs `flow` and returns its result.
[[nodiscard]] std::int32_t run_flow(Session& session, const std::function<std::int32_t()>& flow, const FlowView& view);

}  // namespace cv::ctl
