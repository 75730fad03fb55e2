/*
 * Child owns one process started through testsupport::start_process and signals it with kill(2).
 * record turns a waitpid status into status_, and after the end every signal call does nothing.
 * The destructor kills and reaps a child that has not ended, so a Child dropped mid-run leaves no
 * running process behind.
 */
#include "child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include "process_spawn.h"

namespace cv::reliability {

Child::~Child() {
    // Killing and then waiting reaps the process.
    if (pid_ > 0 && !ended_) {
        kill();
        wait();
    }
}

bool Child::start(const ChildLaunch& launch) {
    testsupport::SpawnRequest request;
    request.program = launch.program;
    request.argv0 = launch.program.string();
    request.args = launch.arguments;
    for (const auto& [name, value] : launch.environment) request.env.push_back({name, value});
    request.working_dir = launch.directory;
    request.stdout_file = launch.out;
    request.stderr_file = launch.err;
    started_at_ = Clock::now();
    std::string error;
    // The start error text is discarded; only pid_ reports failure.
    pid_ = testsupport::start_process(request, error);
    return pid_ > 0;
}

void Child::kill() {
    if (pid_ <= 0 || ended_) return;
    ::kill(pid_, SIGKILL);
    // This records that SIGKILL was sent, not that the signal ended the program.
    killed_ = true;
}

void Child::stop() {
    if (pid_ <= 0 || ended_) return;
    ::kill(pid_, SIGSTOP);
    stopped_ = true;
}

void Child::resume() {
    if (pid_ <= 0 || ended_) return;
    ::kill(pid_, SIGCONT);
    stopped_ = false;
}

void Child::record(int raw_status) {
    ended_ = true;
    ended_at_ = Clock::now();
    // Ended by signal 9 gives 0x109; exit code 3 gives 3.
    status_ = WIFSIGNALED(raw_status) ? 0x100 + WTERMSIG(raw_status) : WEXITSTATUS(raw_status);
}

bool Child::poll() {
    if (ended_ || pid_ <= 0) return ended_;
    int raw = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, and ended_ stays false.
    if (waitpid(pid_, &raw, WNOHANG) == pid_) record(raw);
    return ended_;
}

void Child::wait() {
    if (ended_ || pid_ <= 0) return;
    // A stopped child would not end, so wait would block on it forever.
    if (stopped_) resume();
    int raw = 0;
    // If waitpid fails, ended_ stays false and status_ stays -1.
    if (waitpid(pid_, &raw, 0) == pid_) record(raw);
}

int run_to_end(const ChildLaunch& launch) {
    Child child;
    // -1 when the program could not be started.
    if (!child.start(launch)) return -1;
    child.wait();
    return child.status();
}

}  // namespace cv::reliability
