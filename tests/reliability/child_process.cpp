#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace cv::reliability {
namespace {

constexpr int kExecFailed = 127;

// In the child between fork and exec: only async-signal-safe calls and
// what the argument vectors already hold.
[[noreturn]] void become(const ChildLaunch& launch, std::vector<char*>& argv) {
    if (chdir(launch.directory.c_str()) != 0) _exit(kExecFailed);
    const int out = open(launch.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(launch.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(kExecFailed);
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    execv(argv[0], argv.data());
    _exit(kExecFailed);
}

}  // namespace

Child::~Child() {
    if (pid_ > 0 && !ended_) {
        kill();
        wait();
    }
}

bool Child::start(const ChildLaunch& launch) {
    std::vector<std::string> words{launch.program.string()};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    started_at_ = Clock::now();
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        for (const auto& [name, value] : launch.environment) setenv(name.c_str(), value.c_str(), 1);
        become(launch, argv);
    }
    return true;
}

void Child::kill() {
    if (pid_ <= 0 || ended_) return;
    ::kill(pid_, SIGKILL);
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
    status_ = WIFSIGNALED(raw_status) ? 0x100 + WTERMSIG(raw_status) : WEXITSTATUS(raw_status);
}

bool Child::poll() {
    if (ended_ || pid_ <= 0) return ended_;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) record(raw);
    return ended_;
}

void Child::wait() {
    if (ended_ || pid_ <= 0) return;
    if (stopped_) resume();
    int raw = 0;
    if (waitpid(pid_, &raw, 0) == pid_) record(raw);
}

int run_to_end(const ChildLaunch& launch) {
    Child child;
    if (!child.start(launch)) return -1;
    child.wait();
    return child.status();
}

}  // namespace cv::reliability
