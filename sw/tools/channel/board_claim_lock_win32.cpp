// The system locks of a board claim on Windows: the rig folder's lock file
// (LockFileEx on one byte; Wine maps it to a classic fcntl lock, which
// native programs' open-file-description locks on the same rig see) and,
// on the real driver, a named mutex per board. The system frees both when
// the holder dies; an abandoned mutex tells that it did.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "board_claim_lock.h"

namespace cv {
namespace {

// Pauses between tries of the lock file double from 1 ms to at most 8 ms (1, 2, 4, 8, 8, ...), so
// a freed lock is seen within about 8 ms.
constexpr auto kFirstPause = std::chrono::milliseconds(1);
constexpr auto kLongestPause = std::chrono::milliseconds(8);

// Reads GetLastError when it builds the text, so it has to be called right after the failing
// Windows call, before another call can replace the code.
std::string error_text(const char* what, const std::string& name) {
    return std::string(what) + " " + name + " (error " + std::to_string(GetLastError()) + ")";
}

// Turns the deadline into a wait in milliseconds: 0 once the deadline has passed, otherwise the
// time left capped at 0x7FFFFFFF, so the value can never equal INFINITE (0xFFFFFFFF).
DWORD milliseconds_until(ClaimDeadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : DWORD(std::min<long long>(left.count(), 0x7FFFFFFF));
}

// Splits a 64-bit offset into the two 32-bit halves of OVERLAPPED; for kClaimLockOffset 4096 this
// gives Offset 4096 and OffsetHigh 0.
OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = DWORD(offset & 0xFFFFFFFFu);
    position.OffsetHigh = DWORD(offset >> 32);
    return position;
}

class RigFileLock final : public SystemBoardLock {
public:
    explicit RigFileLock(HANDLE file) : file_(file) {}
    // Unlocks the one byte and then closes the handle; the holder record at the file's start is
    // left in the file.
    ~RigFileLock() override {
        OVERLAPPED position = at_offset(kClaimLockOffset);
        UnlockFileEx(file_, 0, 1, 0, &position);
        CloseHandle(file_);
    }
    RigFileLock(const RigFileLock&) = delete;
    RigFileLock& operator=(const RigFileLock&) = delete;

private:
    HANDLE file_;
};

// The holder record kept in a named file mapping while the mutex is held;
// no mapping (the name space refuses it) leaves the holder unknown.
class DriverBoardLock final : public SystemBoardLock {
public:
    DriverBoardLock(HANDLE mutex, HANDLE record) : mutex_(mutex), record_(record) {}
    // ReleaseMutex works only on the thread that owns the mutex, so this destructor must run on
    // the thread whose wait took it. Closing the record handle drops this process's hold on the
    // named mapping.
    ~DriverBoardLock() override {
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
        if (record_ != nullptr) CloseHandle(record_);
    }
    DriverBoardLock(const DriverBoardLock&) = delete;
    DriverBoardLock& operator=(const DriverBoardLock&) = delete;

private:
    HANDLE mutex_;
    HANDLE record_;
};

// Both names are in the Global namespace, so processes in every session see the same pair; the
// board's first device number makes one pair per board.
std::string mutex_name(int first_device) { return "Global\\CorvelAdapterBoard" + std::to_string(first_device); }
std::string record_name(int first_device) { return "Global\\CorvelAdapterBoardHolder" + std::to_string(first_device); }

// Creates or opens a named 256-byte mapping backed by the paging file and copies this process's
// record into it. Returns null when the mapping or its view cannot be had; the mutex is held all
// the same and the holder then reads as not known. The returned handle keeps the mapping alive.
HANDLE write_record_mapping(int first_device, const ClaimHolder& self) {
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(kHolderRecordSize),
                                        record_name(first_device).c_str());
    if (mapping == nullptr) return nullptr;
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kHolderRecordSize);
    if (view == nullptr) {
        CloseHandle(mapping);
        return nullptr;
    }
    const std::string record = holder_record_of(self);
    std::memcpy(view, record.data(), record.size());
    UnmapViewOfFile(view);
    return mapping;
}

}  // namespace

LockAttempt take_rig_board_lock(const std::string& rig_folder, int first_device, const ClaimHolder& self,
                                ClaimDeadline deadline) {
    LockAttempt attempt;
    const std::string path = rig_board_lock_path(rig_folder, first_device);
    // OPEN_ALWAYS creates the file on first use. The wide share modes let other processes open the
    // file to read the holder while the lock is held.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        attempt.error = error_text("cannot open", path);
        return attempt;
    }
    auto pause = kFirstPause;
    for (;;) {
        OVERLAPPED position = at_offset(kClaimLockOffset);
        // LOCKFILE_FAIL_IMMEDIATELY makes each try return at once, so the loop can keep its own
        // deadline. Only the byte at kClaimLockOffset is locked, which leaves the record's bytes
        // 0-255 readable.
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &position)) break;
        const DWORD code = GetLastError();
        // Only a lock violation or pending I/O counts as busy; any other error ends the attempt at
        // once, with error set and busy false.
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
            attempt.error = error_text("cannot lock", path);
            CloseHandle(file);
            return attempt;
        }
        // The deadline is checked only after a failed try, so a deadline already past still gets
        // one try.
        if (std::chrono::steady_clock::now() >= deadline) {
            attempt.busy = true;
            CloseHandle(file);
            return attempt;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLongestPause);
    }
    // The record only names the holder; the lock holds without it.
    const std::string record = holder_record_of(self);
    OVERLAPPED start = at_offset(0);
    DWORD written = 0;
    // The OVERLAPPED at offset 0 places the record at the file's start, whatever the file pointer
    // is.
    WriteFile(file, record.data(), DWORD(record.size()), &written, &start);
    // The handle now belongs to RigFileLock, which unlocks and closes it when the claim ends.
    attempt.lock = std::make_unique<RigFileLock>(file);
    return attempt;
}

// Opens an existing file for reading only and reads without taking the lock. A missing, unreadable
// or empty file gives an unknown holder. Because a released lock leaves its record behind, the
// name read can be that of an earlier holder.
ClaimHolder rig_board_lock_holder(const std::string& rig_folder, int first_device) {
    HANDLE file = CreateFileA(rig_board_lock_path(rig_folder, first_device).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    char record[kHolderRecordSize] = {};
    OVERLAPPED start = at_offset(0);
    DWORD got = 0;
    const BOOL read = ReadFile(file, record, DWORD(sizeof record), &got, &start);
    CloseHandle(file);
    return read && got > 0 ? holder_from_record(record, got) : ClaimHolder{};
}

LockAttempt take_driver_board_lock(int first_device, const ClaimHolder& self, ClaimDeadline deadline) {
    LockAttempt attempt;
    const std::string name = mutex_name(first_device);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    // CreateMutexA also opens a mutex that already exists. OpenMutexA, with only the rights needed
    // to wait on and release the mutex, is tried when that call is refused.
    if (mutex == nullptr) mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    if (mutex == nullptr) {
        attempt.error = error_text("cannot open the mutex", name);
        return attempt;
    }
    // At a deadline already past the timeout is 0, so the wait is a single check.
    switch (WaitForSingleObject(mutex, milliseconds_until(deadline))) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:  // the holder died: its claim ends with it
            // WAIT_ABANDONED still gives this thread ownership, so the claim is taken and the
            // record is written anew.
            attempt.lock = std::make_unique<DriverBoardLock>(mutex, write_record_mapping(first_device, self));
            return attempt;
        case WAIT_TIMEOUT:
            attempt.busy = true;
            break;
        default:
            attempt.error = error_text("cannot wait for the mutex", name);
            break;
    }
    // Reached only when the mutex was not acquired; the handle is closed so this process keeps no
    // hold on the name.
    CloseHandle(mutex);
    return attempt;
}

// The named mapping exists only while some process keeps a handle to it. No mapping, or no view of
// it, gives an unknown holder.
ClaimHolder driver_board_lock_holder(int first_device) {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, record_name(first_device).c_str());
    if (mapping == nullptr) return {};
    ClaimHolder holder;
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kHolderRecordSize); view != nullptr) {
        holder = holder_from_record(static_cast<const char*>(view), kHolderRecordSize);
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return holder;
}

}  // namespace cv
