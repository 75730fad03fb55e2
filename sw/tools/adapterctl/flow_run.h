// A flow run on a worker thread while the main thread polls the flash
// progress record and shows it on standard error: a bar redrawn in place on
// a terminal, plain stage lines otherwise. The flow's own console lines go
// (standard output and standard error) to the run's log file meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace cv::ctl {

struct FlowView {
    std::string title;          // "update", "restore", ..., "rehearsal"
    bool update_stages = false; // the record's stage is an update stage (labels 0-9)
    bool rehearsal = false;     // a rehearsal on a clone: the bar says so
};

// Runs `flow` and returns its result; the console lines are appended to `log`.
[[nodiscard]] std::int32_t run_flow(const std::function<std::int32_t()>& flow, const FlowView& view,
                                    const std::string& log);

}  // namespace cv::ctl
