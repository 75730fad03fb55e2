// The system side of a board claim: a lock the operating system holds for
// this process and frees when the process ends however it ends, with a
// record beside it that names the holder. Two kinds:
//   - with a simulated rig, a lock file per board in the rig folder,
//     "board<N>.claim": a byte-range lock on byte kClaimLockOffset (POSIX
//     open-file-description locks, which also conflict with the classic
//     fcntl locks Wine's server takes for LockFileEx; LockFileEx on
//     Windows), the holder record at the file's start, outside the locked
//     byte so that it can be read while the lock is held;
//   - with the real driver (Windows), a named mutex per board,
//     "Global\CorvelAdapterBoard<N>", its holder record in a named file
//     mapping beside it.
// The lock is per board: N is the board's first device number.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace cv {

inline constexpr std::uint64_t kClaimLockOffset = 4096;
inline constexpr std::size_t kHolderRecordSize = 256;

// Who holds a claim; an empty program name means "not known".
struct ClaimHolder {
    std::uint64_t process_id = 0;
    std::string program;
};

// "<process id> <program>\n", padded with zero bytes to kHolderRecordSize.
std::string holder_record_of(const ClaimHolder& holder);
// The holder a record names; program empty when the record names none.
ClaimHolder holder_from_record(const char* record, std::size_t size);

// A system lock held; the destructor frees it (on the thread that took it:
// a mutex belongs to its thread).
class SystemBoardLock {
public:
    virtual ~SystemBoardLock() = default;
};

struct LockAttempt {
    std::unique_ptr<SystemBoardLock> lock;  // set when taken
    bool busy = false;   // another process held it until the deadline
    std::string error;   // neither taken nor busy: why not
};

using ClaimDeadline = std::chrono::steady_clock::time_point;

// Takes the lock file of board `first_device` in `rig_folder`, trying until
// `deadline`, and writes `self` as its holder.
LockAttempt take_rig_board_lock(const std::string& rig_folder, int first_device, const ClaimHolder& self,
                                ClaimDeadline deadline);
ClaimHolder rig_board_lock_holder(const std::string& rig_folder, int first_device);

#ifdef _WIN32
// The named mutex of board `first_device` on the real driver.
LockAttempt take_driver_board_lock(int first_device, const ClaimHolder& self, ClaimDeadline deadline);
ClaimHolder driver_board_lock_holder(int first_device);
#endif

// The lock file's path: "<rig folder>/board<N>.claim".
std::string rig_board_lock_path(const std::string& rig_folder, int first_device);

}  // namespace cv
