/*
 * Runs one child process in the background and keeps its pid. The constructor starts it through
 * start_process, ended polls it without blocking and wait blocks on it. Both reap the child once
 * and keep its status in status_, so later calls return that stored value and send no longer
 * signals a reaped pid.
 */
#include "background_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "process_spawn.h"

namespace cv::claimtest {
namespace {

int status_of(int raw) {
    // A signal death is placed above every exit code: a child killed by SIGKILL (9) gives 0x100 +
    // 9 = 265, which no status from 0 to 255 can equal.
    if (WIFSIGNALED(raw)) return 0x100 + WTERMSIG(raw);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     const std::vector<std::pair<std::string, std::string>>& env,
                                     const std::filesystem::path& directory, const std::filesystem::path& output) {
    testsupport::SpawnRequest request;
    request.program = program;
    request.argv0 = program.string();
    request.args = args;
    for (const auto& [name, value] : env) request.env.push_back({name, value});
    request.working_dir = directory;
    request.stdout_file = output;  // standard error too
    std::string error;
    pid_ = testsupport::start_process(request, error);
}

BackgroundProcess::~BackgroundProcess() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGKILL);
    ::kill(pid_, SIGCONT);
    wait();
}

void BackgroundProcess::send(int signal) const {
    if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

bool BackgroundProcess::ended() {
    if (pid_ <= 0 || reaped_) return true;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    reaped_ = true;
    status_ = status_of(raw);
    return true;
}

int BackgroundProcess::wait() {
    if (pid_ <= 0) return -1;
    if (!reaped_) {
        int raw = 0;
        if (::waitpid(pid_, &raw, 0) == pid_) status_ = status_of(raw);
        // reaped_ is set even when waitpid fails, so that failure returns status_'s initial -1 and
        // is never retried.
        reaped_ = true;
    }
    return status_;
}

}  // namespace cv::claimtest
