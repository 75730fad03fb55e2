// A program started in the background (POSIX), so that a test can act while
// it runs: signal it, stop it, kill it, wait for it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace cv::claimtest {

class BackgroundProcess {
public:
    // Starts `program` in `directory` with `env` added to this process's
    // environment, standard output and error to `output`.
    BackgroundProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env, const std::filesystem::path& directory,
                      const std::filesystem::path& output);
    // Kills the program if it still runs.
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void send(int signal) const;
    // True once the program has ended (without waiting for it).
    bool ended();
    // Waits for the end: the exit status, or 0x100 + the signal that ended it.
    int wait();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
};

}  // namespace cv::claimtest
