// Starting a program as a process of its own and waiting for it to end:
// the one spawner of the test programs. Standard streams go to files or
// stay this process's own, never to pipes: under Wine a lingering
// wineserver inherits pipes and a reader would never see their end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace cv::testsupport {

struct EnvChange {
    std::string name;
    std::optional<std::string> value;  // nullopt removes the variable
};

struct SpawnRequest {
    std::filesystem::path program;      // the executable to start
    std::string argv0;                  // zeroth argument; empty: the program's file name
    std::vector<std::string> args;      // arguments after the zeroth
    std::vector<EnvChange> env;         // applied to this process's environment
    std::filesystem::path working_dir;  // empty: this process's
    // Standard input: this file, the null device when empty, or this
    // process's own when inherit_stdin is set.
    std::filesystem::path stdin_file;
    bool inherit_stdin = false;
    // Standard output: this file, or (empty) this process's own standard
    // output and error, which the program then shares.
    std::filesystem::path stdout_file;
    // Standard error: this file, or (empty) the standard output's file, as
    // "2>&1".
    std::filesystem::path stderr_file;
    // POSIX: a session of its own, so the program has no controlling
    // terminal (as in CI) even when the tests run from one.
    bool own_session = false;
    // Windows: a program still running after this many milliseconds (0:
    // none) is stopped and reported as not ended.
    std::uint32_t time_limit_ms = 0;
};

struct SpawnResult {
    bool ended = false;        // started and waited for to its end
    std::uint32_t status = 0;  // exit status; POSIX: 0x100 + the signal that ended it
    std::string error;         // why it did not start or end, when !ended
};

SpawnResult spawn_and_wait(const SpawnRequest& request);

#ifndef _WIN32
// Starts the program and returns at once (POSIX): its process id, for the
// caller to signal and wait for; -1 after `error` says why it did not
// start.
pid_t start_process(const SpawnRequest& request, std::string& error);
#endif

}  // namespace cv::testsupport
