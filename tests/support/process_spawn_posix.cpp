/*
 * Starts a child process with posix_spawn and can wait for it. start_process builds three things
 * before spawning: file actions for the child's streams and working folder, an argv led by argv0
 * or the program's file name, and an environment copied from this process with the request's
 * changes applied. spawn_and_wait adds a blocking wait. An exit code is reported as it is, and
 * death by a signal as 0x100 plus the signal number.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "process_spawn.h"

extern char** environ;

namespace cv::testsupport {
namespace {

namespace fs = std::filesystem;

// Copies this process's environment, then applies each change in order. Every entry starting with
// "NAME=" is dropped, and a new one is appended when the change has a value. So a change without a
// value unsets the name, and a later change to the same name wins.
std::vector<std::string> child_environment(const std::vector<EnvChange>& changes) {
    std::vector<std::string> env;
    for (char** p = environ; *p != nullptr; ++p) env.emplace_back(*p);
    for (const EnvChange& change : changes) {
        const std::string prefix = change.name + "=";
        std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(prefix); });
        if (change.value) env.push_back(prefix + *change.value);
    }
    return env;
}

// The pointers point into the buffers of texts, so texts must outlive them and stay unchanged. The
// trailing null ends the array, as posix_spawn requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// The file actions that put the child's streams and folder in place; the
// first failure is kept.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    void open(int fd, const std::string& path, int flags) {
        keep(posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(), flags, 0644));
    }
    void dup2(int from, int to) { keep(posix_spawn_file_actions_adddup2(&actions_, from, to)); }
    void chdir(const std::string& dir) { keep(posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str())); }
    const posix_spawn_file_actions_t* get() const { return &actions_; }
    int error() const { return error_; }

private:
    // Only the first nonzero return code is kept. Later actions are still added, and the caller
    // checks error() once before spawning.
    void keep(int rc) {
        if (error_ == 0) error_ = rc;
    }
    posix_spawn_file_actions_t actions_;
    int error_ = 0;
};

// Absolute paths: the child changes its folder before it opens them.
void place_streams(const SpawnRequest& request, FileActions& actions) {
    if (!request.inherit_stdin) {
        const fs::path in = request.stdin_file.empty() ? fs::path("/dev/null") : fs::absolute(request.stdin_file);
        actions.open(STDIN_FILENO, in.string(), O_RDONLY);
    }
    // Without a stdout file both output streams are inherited, and stderr_file is not used.
    if (request.stdout_file.empty()) return;
    actions.open(STDOUT_FILENO, fs::absolute(request.stdout_file).string(), O_WRONLY | O_CREAT | O_TRUNC);
    // File actions run in the order they were added, so the dup2 copies the stdout file opened
    // above onto stderr, and both share one file offset.
    if (request.stderr_file.empty())
        actions.dup2(STDOUT_FILENO, STDERR_FILENO);
    else
        actions.open(STDERR_FILENO, fs::absolute(request.stderr_file).string(), O_WRONLY | O_CREAT | O_TRUNC);
}

SpawnResult not_ended(const std::string& what, int error) { return {false, 0, what + ": " + std::strerror(error)}; }

SpawnResult wait_for(pid_t pid) {
    int ws = 0;
    // A signal delivered to this process interrupts the wait, not the child.
    while (waitpid(pid, &ws, 0) < 0)
        if (errno != EINTR) return not_ended("waitpid", errno);
    // Death by a signal becomes 0x100 + its number. SIGKILL (9) gives 0x109, which cannot collide
    // with an exit code of 0 to 255.
    if (WIFEXITED(ws)) return {true, std::uint32_t(WEXITSTATUS(ws)), {}};
    return {true, 0x100u + std::uint32_t(WTERMSIG(ws)), {}};
}

}  // namespace

pid_t start_process(const SpawnRequest& request, std::string& error) {
    const std::string program = fs::absolute(request.program).string();
    FileActions actions;
    place_streams(request, actions);
    if (!request.working_dir.empty()) actions.chdir(fs::absolute(request.working_dir).string());
    // posix_spawn is not attempted when any file action could not be added.
    if (actions.error() != 0) {
        error = not_ended("posix_spawn_file_actions", actions.error()).error;
        return -1;
    }

    // With argv0 empty, a program of "bin/helper" runs with argv[0] "helper".
    std::vector<std::string> args{request.argv0.empty() ? request.program.filename().string() : request.argv0};
    args.insert(args.end(), request.args.begin(), request.args.end());
    std::vector<std::string> env = child_environment(request.env);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (request.own_session) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // posix_spawn returns the error number itself instead of setting errno, so rc is what goes to
    // not_ended.
    const int rc = posix_spawn(&pid, program.c_str(), actions.get(), &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    if (rc == 0) return pid;
    error = not_ended("cannot start " + program, rc).error;
    return -1;
}

SpawnResult spawn_and_wait(const SpawnRequest& request) {
    std::string error;
    const pid_t pid = start_process(request, error);
    if (pid < 0) return {false, 0, error};
    return wait_for(pid);
}

}  // namespace cv::testsupport
