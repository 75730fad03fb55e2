#include "stdout_redirect.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define cv_dup _dup
#define cv_dup2 _dup2
#define cv_close _close
#define cv_open _open
constexpr int kAppendFlags = _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY;
constexpr int kFileMode = _S_IREAD | _S_IWRITE;
#else
#include <unistd.h>
#define cv_dup dup
#define cv_dup2 dup2
#define cv_close close
#define cv_open open
constexpr int kAppendFlags = O_WRONLY | O_CREAT | O_APPEND;
constexpr int kFileMode = 0644;
#endif

namespace cv {

int original_stdout_fd() {
    static const int fd = cv_dup(1);
    return fd;
}

StdoutRedirect::StdoutRedirect(const std::string& path) {
    original_stdout_fd();
    const int file = cv_open(path.c_str(), kAppendFlags, kFileMode);
    if (file < 0) return;
    std::fflush(stdout);
    saved_fd_ = cv_dup(1);
    if (saved_fd_ >= 0 && cv_dup2(file, 1) < 0) {
        cv_close(saved_fd_);
        saved_fd_ = -1;
    }
    cv_close(file);
}

void StdoutRedirect::restore() {
    if (saved_fd_ < 0) return;
    std::fflush(stdout);
    cv_dup2(saved_fd_, 1);
    cv_close(saved_fd_);
    saved_fd_ = -1;
}

}  // namespace cv
