/*
 * Sends the process's standard output, and optionally standard error, to a file at the descriptor
 * level. The current descriptor is duplicated aside and the file is dup2'd over fd 1 or 2;
 * restore() dup2s the saved copies back and closes them. Anything writing to those descriptors
 * follows the redirect, printf and fprintf(stderr) included. original_stderr keeps its own
 * duplicate of fd 2, taken on its first call.
 */
#include "stdout_redirect.h"

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#define cv_dup _dup
#define cv_dup2 _dup2
#define cv_close _close
#define cv_open _open
#define cv_fdopen _fdopen
constexpr int kAppendFlags = _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY;
constexpr int kFileMode = _S_IREAD | _S_IWRITE;
#else
#include <unistd.h>
#define cv_dup dup
#define cv_dup2 dup2
#define cv_close close
#define cv_open open
#define cv_fdopen fdopen
constexpr int kAppendFlags = O_WRONLY | O_CREAT | O_APPEND;
constexpr int kFileMode = 0644;
#endif

namespace cv {
namespace {

constexpr int kStdout = 1;
constexpr int kStderr = 2;

// Points `fd` at `file`; the saved earlier target, or -1.
int point_at(int fd, int file) {
    const int saved = cv_dup(fd);
    if (saved < 0) return -1;
    if (cv_dup2(file, fd) < 0) {
        cv_close(saved);
        return -1;
    }
    return saved;
}

void put_back(int fd, int& saved) {
    if (saved < 0) return;
    cv_dup2(saved, fd);
    cv_close(saved);
    saved = -1;
}

}  // namespace

std::FILE* original_stderr() {
    static std::FILE* const stream = [] {
        const int fd = cv_dup(kStderr);
        std::FILE* f = fd >= 0 ? cv_fdopen(fd, "w") : nullptr;
        return f != nullptr ? f : stderr;
    }();
    return stream;
}

StdoutRedirect::StdoutRedirect(const std::string& path, bool with_stderr) {
    const int file = cv_open(path.c_str(), kAppendFlags, kFileMode);
    if (file < 0) return;
    // Flushing first keeps text buffered for the old target from landing in the file.
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = point_at(kStdout, file);
    // Standard error moves only when standard output did, so active() being false means neither
    // stream moved.
    if (saved_out_ >= 0 && with_stderr) saved_err_ = point_at(kStderr, file);
    // fd 1 and 2 now hold their own references, so this descriptor is no longer needed.
    cv_close(file);
}

void StdoutRedirect::restore() {
    std::fflush(stdout);
    std::fflush(stderr);
    put_back(kStdout, saved_out_);
    put_back(kStderr, saved_err_);
}

}  // namespace cv
