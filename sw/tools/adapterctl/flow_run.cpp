#include "flow_run.h"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "flash_progress.h"
#include "process_state.h"
#include "progress_bar.h"
#include "stdout_redirect.h"

namespace cv::ctl {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr int kStderrFd = 2;

class ProgressDisplay {
public:
    explicit ProgressDisplay(const FlowView& view)
        : view_(view),
          out_(original_stderr()),
          terminal_(is_terminal(kStderrFd)),
          start_(std::chrono::steady_clock::now()) {}

    void show(const FlashProgress& progress) {
        const std::string label = label_of(progress.stage);
        last_percent_ = progress.percent;
        const long seconds = elapsed();
        if (terminal_) {
            std::fprintf(out_, "\r%s\x1b[K", progress_line(bar_label(label), progress.percent, seconds).c_str());
        } else if (label != last_label_) {
            std::fprintf(out_, "%s\n", stage_line(view_.title, label, progress.percent, seconds).c_str());
        }
        last_label_ = label;
        std::fflush(out_);
    }

    // The last line: the bar filled as far as the flow got, labelled with
    // how it ended (a rehearsal has put the record back by then).
    void finish(std::int32_t result) {
        const std::string label = result == 0 ? "Finished" : "Failed (result " + std::to_string(result) + ")";
        const std::int32_t percent = result == 0 ? 100 : last_percent_;
        if (terminal_)
            std::fprintf(out_, "\r%s\x1b[K\n", progress_line(end_label(result), percent, elapsed()).c_str());
        else
            std::fprintf(out_, "%s\n", stage_line(view_.title, label, percent, elapsed()).c_str());
        std::fflush(out_);
    }

private:
    // A rehearsal's bar says so: "Rehearsal: <stage>", or "Rehearsal" alone
    // for a flow without update stages.
    std::string bar_label(const std::string& label) const {
        if (!view_.rehearsal) return label;
        return label == view_.title ? "Rehearsal" : "Rehearsal: " + label;
    }
    // "Finished" or "Failed (result N)"; "Rehearsal finished" ... for a rehearsal.
    std::string end_label(std::int32_t result) const {
        const std::string how = result == 0 ? "finished" : "failed (result " + std::to_string(result) + ")";
        if (view_.rehearsal) return "Rehearsal " + how;
        return char(std::toupper(static_cast<unsigned char>(how[0]))) + how.substr(1);
    }
    std::string label_of(std::int32_t stage) const {
        if (view_.update_stages && stage >= 0 && stage < kUpdateStageCount)
            return kUpdateStageLabels[std::size_t(stage)];
        return view_.title;
    }
    long elapsed() const {
        return long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_)
                        .count());
    }

    FlowView view_;
    std::FILE* out_;  // the standard error the run started with
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
    std::string last_label_;
    std::int32_t last_percent_ = 0;
};

void clear_progress_record() {
    ProgressRecord& record = process_state().progress;
    record.stage.store(0, std::memory_order_relaxed);
    record.percent.store(0, std::memory_order_relaxed);
    record.last_shown = 0;
}

}  // namespace

std::int32_t run_flow(const std::function<std::int32_t()>& flow, const FlowView& view, const std::string& log) {
    clear_progress_record();
    ProgressDisplay display(view);
    StdoutRedirect redirect(log, true);
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::int32_t result = -1;
    std::thread worker([&] {
        const std::int32_t outcome = flow();
        std::lock_guard<std::mutex> lock(mutex);
        result = outcome;
        done = true;
        finished.notify_one();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!done) {
            lock.unlock();
            display.show(flash_progress());
            lock.lock();
            finished.wait_for(lock, kPollInterval, [&] { return done; });
        }
    }
    worker.join();
    display.finish(result);
    redirect.restore();
    return result;
}

}  // namespace cv::ctl
