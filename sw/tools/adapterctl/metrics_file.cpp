#include "metrics_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace cv::ctl {
namespace {

namespace fs = std::filesystem;

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

#ifdef _WIN32
int open_temporary(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long write_some(int fd, const char* data, std::size_t size) { return _write(fd, data, unsigned(size)); }
bool sync_fd(int fd) { return _commit(fd) == 0; }
bool close_fd(int fd) { return _close(fd) == 0; }
int process_id() { return _getpid(); }
// MoveFileEx replaces the old file in one step, as rename() does on POSIX.
bool rename_over(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}
// NTFS journals a change of a folder's entries itself.
bool sync_folder(const std::string&) { return true; }
#else
int open_temporary(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) static_cast<void>(::fchmod(fd, 0644));  // whatever the umask
    return fd;
}
long write_some(int fd, const char* data, std::size_t size) { return long(::write(fd, data, size)); }
bool sync_fd(int fd) { return ::fsync(fd) == 0; }
bool close_fd(int fd) { return ::close(fd) == 0; }
int process_id() { return int(::getpid()); }
bool rename_over(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }
// A file system that cannot sync a folder says EINVAL: nothing more to do.
bool sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}
#endif

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const long written = write_some(fd, text.data() + done, text.size() - done);
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        done += std::size_t(written);
    }
    return true;
}

// Sets `error` from errno; false.
bool failed(std::string& error, const std::string& what, const std::string& path) {
    error = what + " " + path + ": " + system_text(errno);
    return false;
}

// Writes, syncs and closes the temporary file; false after `error` says why.
bool write_temporary(int fd, const std::string& temporary, const std::string& text, std::string& error) {
    bool ok = write_all(fd, text) || failed(error, "cannot write", temporary);
    if (ok && !sync_fd(fd)) ok = failed(error, "cannot sync", temporary);
    if (!close_fd(fd) && ok) ok = failed(error, "cannot close", temporary);
    return ok;
}

std::string temporary_prefix(const fs::path& target) { return "." + target.filename().string() + "."; }

// ".<name>.<process id>.tmp" beside the file.
std::string temporary_path_for(const fs::path& target) {
    return (target.parent_path() / (temporary_prefix(target) + std::to_string(process_id()) + ".tmp")).string();
}

// Temporary files of runs that were killed half way: older than any run
// takes, so no running program still writes them.
void remove_stale_temporaries(const fs::path& folder, const fs::path& target) {
    constexpr auto kStaleAfter = std::chrono::minutes(10);
    const std::string prefix = temporary_prefix(target);
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0 || name.size() < 4 || name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
        std::error_code ignored;
        const fs::file_time_type written = it->last_write_time(ignored);
        if (!ignored && now - written > kStaleAfter) fs::remove(it->path(), ignored);
    }
}

}  // namespace

bool replace_metrics_file(const std::string& path, const std::string& text, std::string& error) {
    const fs::path target(path);
    std::error_code status_error;
    if (fs::is_directory(target, status_error)) {
        error = "cannot replace " + path + ": it is a folder";
        return false;
    }
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    remove_stale_temporaries(folder, target);
    const std::string temporary = temporary_path_for(target);
    const int fd = open_temporary(temporary);
    if (fd < 0) return failed(error, "cannot create", temporary);
    const bool replaced = write_temporary(fd, temporary, text, error) &&
                          (rename_over(temporary, path) || failed(error, "cannot rename " + temporary + " to", path));
    if (!replaced) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return sync_folder(folder.string()) || failed(error, "cannot sync the folder", folder.string());
}

}  // namespace cv::ctl
