/*
 * Runs adapterctl as a child whose controlling terminal is a pseudo-terminal, so it sees itself as
 * interactive, with standard input from a file or /dev/null and standard output, and standard
 * error unless asked for on the terminal, in files in the harness folder. The parent polls the
 * master side to collect what the terminal shows, types the request's answer once the prompt
 * appears, and waits up to a minute for the child before killing it. The session returned holds
 * the terminal text without carriage returns, the status and the files' contents.
 */
#ifndef _WIN32

#include "terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "tool_location.h"

// The test's own environment, copied into the child's.
extern char** environ;

namespace cv::ctltest {
namespace {

constexpr auto kLongestRun = std::chrono::seconds(60);
constexpr const char* kPrompt = "Proceed? [y/N] ";

// Owns the master descriptor and closes it on destruction; slave is the device path the child
// opens. O_NOCTTY keeps the test process from taking this terminal as its own.
struct Pseudoterminal {
    int master = -1;
    std::string slave;
    Pseudoterminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave = ptsname(master);
    }
    ~Pseudoterminal() { close(master); }
};

// Null-terminated pointers into texts for execve; they stay valid only while texts lives
// unchanged.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// In the child: a session of its own whose controlling terminal is the
// pseudo-terminal, the standard streams on the files. Async-signal-safe
// calls only.
[[noreturn]] void become_adapterctl(const std::string& slave, const std::string& in, const std::string& out,
                                    const std::string& err, const std::string& dir, char** argv, char** envp) {
    // setsid leaves the child in a new session with no controlling terminal, which TIOCSCTTY
    // needs. Exit codes 120, 121 and 122 tell which step failed.
    setsid();
    const int terminal = open(slave.c_str(), O_RDWR);
    if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(120);
    const int in_fd = open(in.c_str(), O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // An empty path sends standard error to the terminal.
    const int err_fd = err.empty() ? terminal : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || chdir(dir.c_str()) != 0) _exit(121);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execve(argv[0], argv, envp);
    _exit(122);
}

// The terminal's line discipline writes LF as CR LF; dropping CR lets tests compare plain lines.
void remove_carriage_returns(std::string& text) { std::erase(text, '\r'); }

}  // namespace

TerminalSession run_on_terminal(const CtlHarness& ctl, const TerminalRequest& request) {
    Pseudoterminal pty;
    const fs::path in = request.stdin_text.empty() ? fs::path("/dev/null") : ctl.dir() / "terminal_stdin.txt";
    if (!request.stdin_text.empty()) write_bytes(in, request.stdin_text);
    const fs::path out = ctl.dir() / "terminal_out.txt";
    const fs::path err = ctl.dir() / "terminal_err.txt";
    std::vector<std::string> args{e2e::tool_path("adapterctl").string(), "--log", (ctl.dir() / "adapterctl.log").string()};
    args.insert(args.end(), request.args.begin(), request.args.end());
    std::vector<std::string> env;
    // Any inherited CV_NIC_SIM is dropped so that only the rig's value reaches the child.
    for (char** p = environ; *p != nullptr; ++p)
        if (std::string(*p).rfind("CV_NIC_SIM=", 0) != 0) env.emplace_back(*p);
    env.push_back("CV_NIC_SIM=" + ctl.rig().string());
    // Built before fork so that the child only makes async-signal-safe calls.
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0)
        become_adapterctl(pty.slave, in.string(), out.string(), request.stderr_on_terminal ? "" : err.string(),
                          ctl.dir().string(), argv.data(), envp.data());

    TerminalSession session;
    const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
    int wait_status = 0;
    bool ended = false;
    while (!ended) {
        pollfd ready{pty.master, POLLIN, 0};
        // A 20 ms timeout keeps the loop checking for exit and the deadline.
        if (poll(&ready, 1, 20) > 0) {
            char buffer[4096];
            const ssize_t got = read(pty.master, buffer, sizeof buffer);
            if (got > 0) session.terminal.append(buffer, std::size_t(got));
        }
        // Searched in all the text so far, so a prompt split across reads is still found; the
        // answer is typed only once.
        if (!session.asked && session.terminal.find(kPrompt) != std::string::npos) {
            session.asked = true;
            if (write(pty.master, request.answer.data(), request.answer.size()) < 0) ADD_FAILURE() << "no answer typed";
        }
        ended = waitpid(pid, &wait_status, WNOHANG) == pid;
        if (!ended && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wait_status, 0);
            ADD_FAILURE() << "adapterctl still ran after a minute; the terminal showed:\n" << session.terminal;
            ended = true;
        }
    }
    // What it wrote last.
    for (pollfd ready{pty.master, POLLIN, 0}; poll(&ready, 1, 0) > 0;) {
        char buffer[4096];
        const ssize_t got = read(pty.master, buffer, sizeof buffer);
        if (got <= 0) break;
        session.terminal.append(buffer, std::size_t(got));
    }
    remove_carriage_returns(session.terminal);
    // A child killed by a signal gets 0x100 plus its number, so SIGKILL gives 0x109.
    session.status = WIFEXITED(wait_status) ? std::uint32_t(WEXITSTATUS(wait_status)) : 0x100u + WTERMSIG(wait_status);
    session.out = file_bytes(out);
    if (!request.stderr_on_terminal) session.err = file_bytes(err);
    return session;
}

}  // namespace cv::ctltest

#endif
