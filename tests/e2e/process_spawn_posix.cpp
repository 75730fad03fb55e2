/*
 * Starts a program on POSIX with posix_spawn and waits for it to end. File actions put standard
 * input on a file or /dev/null, put standard output on a truncated file, and put standard error on
 * its own file or on the output. A chdir is added when a working directory is given. The argument
 * list and a changed copy of this process's environment are turned into null-terminated pointer
 * arrays. The child starts in a new session and is waited for without a time limit. A normal exit
 * gives the 8-bit status; a signal gives 0x100 plus the signal number.
 */
#include "process_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace cv::e2e {

namespace {

namespace fs = std::filesystem;

// Copies this process's environment, then applies the changes in order. Each change removes every
// entry beginning with "NAME=" and then appends the new value, if there is one. So for the same
// name a later change wins, and a change without a value leaves the name unset. Names match
// case-sensitively.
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

// The pointers point into `texts`, so `texts` must stay alive and unchanged until posix_spawn
// returns. The trailing null ends the array, as argv and envp require.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Owns one posix_spawn_file_actions_t, from init in the constructor to destroy in the destructor.
// It cannot be copied, so destroy runs exactly once. Each add throws when it fails.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    void open(int fd, const std::string& path, int flags) {
        // Files the child creates get mode 0644.
        check(posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(), flags, 0644));
    }
    void dup2(int from, int to) { check(posix_spawn_file_actions_adddup2(&actions_, from, to)); }
    // posix_spawn_file_actions_addchdir_np is a non-portable extension, not part of POSIX.
    void chdir(const std::string& dir) { check(posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str())); }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    static void check(int rc) {
        if (rc != 0) throw std::runtime_error(std::string("posix_spawn_file_actions: ") + std::strerror(rc));
    }
    posix_spawn_file_actions_t actions_;
};

std::uint32_t wait_for(pid_t pid) {
    int ws = 0;
    // waitpid interrupted by a signal is retried; any other failure throws.
    while (waitpid(pid, &ws, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
    if (WIFEXITED(ws)) return static_cast<std::uint32_t>(WEXITSTATUS(ws));
    // For example, a child killed by SIGKILL (9) gives 0x109. That value can never be a normal
    // exit status, since those are 0 to 255.
    return 0x100u + static_cast<std::uint32_t>(WTERMSIG(ws));
}

}  // namespace

std::uint32_t spawn_and_wait(const ProcessRequest& request, const fs::path& out_file,
                             const fs::path& err_file) {
    // Absolute paths: the child changes directory before it opens them.
    const std::string program = fs::absolute(request.program).string();
    // With no input file the child reads /dev/null, so a read of standard input sees end of file
    // at once instead of waiting.
    const std::string in = request.stdin_file.empty() ? "/dev/null" : fs::absolute(request.stdin_file).string();
    const std::string out = fs::absolute(out_file).string();
    const std::string err = fs::absolute(err_file).string();

    FileActions actions;
    actions.open(STDIN_FILENO, in, O_RDONLY);
    actions.open(STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC);
    // Standard error becomes a copy of the already opened output descriptor. Both then share one
    // file offset, so the two streams interleave in the file in the order they were written.
    if (request.merge_streams)
        actions.dup2(STDOUT_FILENO, STDERR_FILENO);
    else
        actions.open(STDERR_FILENO, err, O_WRONLY | O_CREAT | O_TRUNC);
    if (!request.working_dir.empty()) actions.chdir(fs::absolute(request.working_dir).string());

    // By default the zeroth argument is the program's file name without its directory.
    std::vector<std::string> args{request.argv0.empty() ? request.program.filename().string() : request.argv0};
    args.insert(args.end(), request.args.begin(), request.args.end());
    std::vector<std::string> env = child_environment(request.env);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    // A session of its own: the program has no controlling terminal, as in
    // CI, also when the tests run from one (a question would wait there).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), actions.get(), &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    // A non-zero rc is an error number.
    if (rc != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    return wait_for(pid);
}

}  // namespace cv::e2e
