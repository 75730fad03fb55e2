// metrics: fleet health in the Prometheus text format, for the textfile
// collector of the standard exporters. Every board is looked at once
// (metrics_sample.h); a board another program holds is reported busy, not
// as a failure. Standard output without --output.
#include <chrono>

#include "commands.h"
#include "result_codes.h"
#include "metrics_families.h"
#include "metrics_file.h"

namespace cv::ctl {
namespace {

std::int64_t seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

nlohmann::json busy_devices(const std::vector<BoardSample>& samples) {
    nlohmann::json devices = nlohmann::json::array();
    for (const BoardSample& sample : samples)
        if (sample.busy) devices.push_back(sample.board->first_device());
    return devices;
}

std::string busy_notice(const std::vector<BoardSample>& samples) {
    std::string notice;
    for (const BoardSample& sample : samples)
        if (sample.busy) notice += sample.holder + "\n";
    return notice;
}

}  // namespace

Outcome metrics_command(const Context& ctx) {
    const std::vector<BoardSample> samples = sample_boards(ctx.session, ctx.boards);
    const std::string text = exposition_text(metric_families(samples, seconds_now()));
    Outcome outcome;
    outcome.fields["board_count"] = samples.size();
    outcome.fields["busy_devices"] = busy_devices(samples);
    outcome.notice = busy_notice(samples);
    if (ctx.boards.empty()) {
        // The file is still written: the collector shows corvel_adapter_up 0.
        const Outcome none = no_adapter(ctx.driver_unreachable);
        outcome.result = none.result;
        outcome.status = none.status;
        outcome.error = none.error;
        outcome.notice += none.text;
    }
    if (ctx.inv.output.empty()) {
        outcome.text = text;
        return outcome;
    }
    std::string error;
    if (!replace_metrics_file(ctx.inv.output, text, error)) {
        outcome.result = result::kFailed;
        outcome.status = kExitOutputFailed;
        outcome.error = "metrics: " + error;
        outcome.text = "adapterctl: metrics: " + error + "\n";
        return outcome;
    }
    outcome.fields["file"] = ctx.inv.output;
    outcome.text = format("Metrics of %u board%s written to %s\n", unsigned(samples.size()),
                          samples.size() == 1 ? "" : "s", ctx.inv.output.c_str());
    return outcome;
}

}  // namespace cv::ctl
