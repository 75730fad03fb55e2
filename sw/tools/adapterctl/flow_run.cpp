/*
 * Runs a flow on a worker thread while the calling thread redraws its progress until the worker
 * reports that it is done. ProgressDisplay is the piece both threads share: the Session's progress
 * listener feeds the flow's events into hear on the flow's thread, the main loop calls redraw
 * about every 100 ms, and finish writes the closing line after the worker has been joined. One
 * mutex inside the display serializes all three, so stage lines and bar redraws never interleave.
 * The listener must be set before the thread starts and cleared before the display goes out of
 * scope, because it holds the display by reference.
 */
#include "flow_run.h"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "flash_progress.h"
#include "session.h"
#include "progress_bar.h"
#include "progress_course.h"
#include "log_streams.h"

namespace cv::ctl {
namespace {

// The longest the main thread sleeps between redraws, so the bar's elapsed seconds keep moving
// while the flow sends no events.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kStderrFd = 2;

// Shows the course of the flow. The flow's thread hands in its events
// (plain and JSON lines are written as they come, so none is missed); the
// main thread redraws the bar, whose clock runs while the flow is silent.
class ProgressDisplay {
public:
    explicit ProgressDisplay(const FlowView& view)
        : view_(view), out_(stderr), start_(std::chrono::steady_clock::now()) {}

    // Called on the flow's thread. JSON mode writes a line for every change the course reports
    // (stage or percent), plain mode only for a new stage, and bar mode writes nothing here
    // because redraw shows the state.
    void hear(const ProgressEvent& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        const ProgressChange change = course_.hear(event);
        if (change == ProgressChange::none) return;
        if (view_.mode == ProgressMode::json)
            write_line(progress_json_line(view_.title, view_.device, view_.rehearsal, course_.point()));
        else if (view_.mode == ProgressMode::plain && change == ProgressChange::stage)
            write_line(stage_line(plain_title(), course_.point().stage, course_.point().percent, elapsed()));
    }

    void redraw() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Plain and JSON output is written from hear, and none writes nothing, so only the bar
        // needs a periodic redraw.
        if (view_.mode != ProgressMode::bar) return;
        const ProgressPoint& point = course_.point();
        // Before the first stage (stage_number 0) the bar shows the flow's title, which bar_label
        // turns into "Rehearsal" for a rehearsal.
        draw_bar(bar_label(point.stage_number > 0 ? point.stage : view_.title), point.percent);
        std::fflush(out_);
    }

    // The last line: how the flow ended, the bar filled as far as it got.
    void finish(std::int32_t result) {
        std::lock_guard<std::mutex> lock(mutex_);
        // This label is used by plain mode only. A failure keeps the percent reached so far:
        // result 5 at 40% gives "Failed (result 5)" at 40, while success always shows 100.
        const std::string label = result == 0 ? "Finished" : "Failed (result " + std::to_string(result) + ")";
        const int percent = result == 0 ? 100 : course_.point().percent;
        switch (view_.mode) {
        case ProgressMode::bar:
            draw_bar(end_label(result), percent);
            // The bar was drawn in place after a carriage return, so a line feed is needed for
            // later output to start on a fresh line.
            std::fputc('\n', out_);
            break;
        case ProgressMode::plain:
            write_line(stage_line(plain_title(), label, percent, elapsed()));
            break;
        case ProgressMode::json:
            write_line(progress_end_json_line(view_.title, view_.device, view_.rehearsal, result));
            break;
        case ProgressMode::none:
            break;
        }
        std::fflush(out_);
    }

private:
    std::string plain_title() const { return view_.rehearsal ? view_.title + " rehearsal" : view_.title; }

    // A rehearsal's bar says so: "Rehearsal: <stage>", or "Rehearsal" alone
    // for a flow without stages of its own.
    std::string bar_label(const std::string& label) const {
        if (!view_.rehearsal) return label;
        return label == view_.title ? "Rehearsal" : "Rehearsal: " + label;
    }

    // "Finished" or "Failed (result N)"; "Rehearsal finished" ... for a rehearsal.
    std::string end_label(std::int32_t result) const {
        const std::string how = result == 0 ? "finished" : "failed (result " + std::to_string(result) + ")";
        if (view_.rehearsal) return "Rehearsal " + how;
        // Capitalizes the first letter, "finished" to "Finished"; `how` is never empty. The cast
        // to unsigned char keeps toupper defined for bytes above 127.
        return char(std::toupper(static_cast<unsigned char>(how[0]))) + how.substr(1);
    }

    void draw_bar(const std::string& label, int percent) {
        // The carriage return goes back to the start of the line and the escape sequence erases
        // what is left of it, so a shorter label leaves no trailing characters; the terminal width
        // is handed to progress_line.
        std::fprintf(out_, "\r%s\x1b[K", progress_line(label, percent, elapsed(), terminal_columns()).c_str());
    }

    void write_line(const std::string& line) {
        std::fprintf(out_, "%s\n", line.c_str());
        std::fflush(out_);
    }

    // Whole seconds since the display was made, taken from the steady clock so that changes to the
    // wall clock do not affect it.
    long elapsed() const {
        return long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_)
                        .count());
    }

    FlowView view_;
    std::FILE* out_;  // the standard error the run started with
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    ProgressCourse course_;
};

// Zeroes the Session's published progress and last shown value before each run, so the new flow
// starts from nothing.
void clear_progress_record(Session& session) {
    ProgressRecord& record = session.progress;
    record.published.store({0, 0});
    record.last_shown = 0;
}

}  // namespace

ProgressMode progress_mode(const std::string& asked) {
    if (asked == "json") return ProgressMode::json;
    if (asked == "none") return ProgressMode::none;
    if (asked == "plain") return ProgressMode::plain;
    if (asked == "bar") return ProgressMode::bar;
    // Any other value, the empty one included, falls through to this choice: the bar when file
    // descriptor 2 is a terminal, otherwise plain lines.
    return is_terminal(kStderrFd) ? ProgressMode::bar : ProgressMode::plain;
}

std::int32_t run_flow(Session& session, const std::function<std::int32_t()>& flow, const FlowView& view) {
    clear_progress_record(session);
    ProgressDisplay display(view);
    set_progress_listener(session, [&display](const ProgressEvent& event) { display.hear(event); });
    // Passing session.out with errors on makes the error stream share the output stream, so the
    // flow's failure texts go where its console lines go. Both are restored when this object is
    // destroyed, after finish.
    const LogStreams errors_logged(session, session.out, true);
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::int32_t result = -1;
    std::thread worker([&] {
        const std::int32_t outcome = flow();
        std::lock_guard<std::mutex> lock(mutex);
        result = outcome;
        done = true;
        // result and done are written under the mutex before the notify, so the main thread sees
        // both together once its predicate is true.
        finished.notify_one();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The lock is released around redraw so that the worker can set done without waiting for
        // terminal output. wait_for with a predicate returns either on the notify or after the
        // interval, and it also catches a notify sent before the wait began.
        while (!done) {
            lock.unlock();
            display.redraw();
            lock.lock();
            finished.wait_for(lock, kRedrawInterval, [&] { return done; });
        }
    }
    // After the join the flow can send no more events, so clearing the listener and writing the
    // end line follow all of its output.
    worker.join();
    // The listener captured the display by reference; it is cleared here, before the display is
    // destroyed on return.
    set_progress_listener(session, {});
    display.finish(result);
    return result;
}

}  // namespace cv::ctl
