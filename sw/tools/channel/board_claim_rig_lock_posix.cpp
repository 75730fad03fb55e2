// The rig folder's lock file on POSIX systems: an open-file-description
// lock (F_OFD_SETLK) on one byte. It belongs to the open file, not to the
// process as classic fcntl locks do, so no other open of the file in this
// process can drop it by closing; it conflicts with classic fcntl locks of
// other processes (Wine's server takes those for a Windows program's
// LockFileEx), and the system frees it when the holder dies. A stopped
// holder keeps it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "board_claim_lock.h"

namespace cv {
namespace {

constexpr auto kFirstPause = std::chrono::milliseconds(1);
constexpr auto kLongestPause = std::chrono::milliseconds(8);

class RigFileLock final : public SystemBoardLock {
public:
    explicit RigFileLock(int fd) : fd_(fd) {}
    ~RigFileLock() override { ::close(fd_); }  // frees the lock
    RigFileLock(const RigFileLock&) = delete;
    RigFileLock& operator=(const RigFileLock&) = delete;

private:
    int fd_;
};

struct flock lock_byte(short type) {
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = off_t(kClaimLockOffset);
    region.l_len = 1;
    region.l_pid = 0;  // required for open-file-description locks
    return region;
}

std::string error_text(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

LockAttempt take_rig_board_lock(const std::string& rig_folder, int first_device, const ClaimHolder& self,
                                ClaimDeadline deadline) {
    LockAttempt attempt;
    const std::string path = rig_board_lock_path(rig_folder, first_device);
    // Close-on-exec: a program this one starts must not inherit the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        attempt.error = error_text("cannot open", path);
        return attempt;
    }
    auto pause = kFirstPause;
    for (;;) {
        struct flock region = lock_byte(F_WRLCK);
        if (::fcntl(fd, F_OFD_SETLK, &region) == 0) break;
        if (errno != EAGAIN && errno != EACCES) {
            attempt.error = error_text("cannot lock", path);
            ::close(fd);
            return attempt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            attempt.busy = true;
            ::close(fd);
            return attempt;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLongestPause);
    }
    // The record only names the holder; the lock holds without it.
    const std::string record = holder_record_of(self);
    static_cast<void>(::pwrite(fd, record.data(), record.size(), 0));
    attempt.lock = std::make_unique<RigFileLock>(fd);
    return attempt;
}

ClaimHolder rig_board_lock_holder(const std::string& rig_folder, int first_device) {
    const int fd = ::open(rig_board_lock_path(rig_folder, first_device).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char record[kHolderRecordSize] = {};
    const ssize_t got = ::pread(fd, record, sizeof record, 0);
    ::close(fd);
    return got > 0 ? holder_from_record(record, std::size_t(got)) : ClaimHolder{};
}

}  // namespace cv
