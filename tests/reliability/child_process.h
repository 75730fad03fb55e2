// A program started in the background, for setups where two programs run
// at once: its own working directory, environment additions, standard
// output and error in files; it can be killed, stopped and continued, and
// is polled without blocking. The reliability campaign is native only, so
// this is POSIX.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace cv::reliability {

struct ChildLaunch {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::filesystem::path directory;                                  // working directory
    std::vector<std::pair<std::string, std::string>> environment;   // set on top of this process's
    std::filesystem::path out;                                        // standard output
    std::filesystem::path err;                                        // standard error
};

class Child {
public:
    using Clock = std::chrono::steady_clock;

    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // False when the program could not be started.
    bool start(const ChildLaunch& launch);
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void kill();      // SIGKILL
    void stop();      // SIGSTOP
    void resume();    // SIGCONT
    bool stopped() const { return stopped_; }
    bool killed() const { return killed_; }

    // True once the program has ended (reaps it without blocking).
    bool poll();
    // Blocks until the program ends.
    void wait();
    bool ended() const { return ended_; }
    // The exit status, or 0x100 + the signal that ended it.
    int status() const { return status_; }
    Clock::time_point started_at() const { return started_at_; }
    Clock::time_point ended_at() const { return ended_at_; }

private:
    void record(int raw_status);

    pid_t pid_ = -1;
    bool ended_ = false;
    bool stopped_ = false;
    bool killed_ = false;
    int status_ = -1;
    Clock::time_point started_at_{};
    Clock::time_point ended_at_{};
};

// Runs a program to its end: its status as Child::status gives it.
int run_to_end(const ChildLaunch& launch);

}  // namespace cv::reliability
