/*
 * Writes files so that their content survives a power cut: the bytes are written and synced, the
 * folder is synced where a new name appeared, and created or rewritten files are read back and
 * compared. NewDurableFile creates a file exclusively and commit fills it; a file never committed
 * is removed by discard or by the destructor. write_durable_file chooses creation or rewriting by
 * what is at the path, append_durable_file adds at the end, and replace_file_in_one_step writes a
 * temporary file beside the target and renames it over the target. Creating and rewriting leave
 * lines in the power-cut trace when its variable names a file. A test can make one step fail
 * through the process-wide g_fault.
 */
#include "durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "process_identity.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace cv {
namespace {

namespace fs = std::filesystem;

// The one injected fault: the step that fails and, when only_path is not empty, the exact path
// text it applies to. No step means no fault.
struct InjectedFault {
    std::optional<DurableStep> step;
    std::string only_path;  // empty: every path
};
InjectedFault g_fault;

// Each read or write call moves at most 1 MiB, which keeps counts within the unsigned and long
// types the calls take and return.
constexpr std::size_t kChunkSize = 1 << 20;

// Compares the path text as given, so a fault set for "a/b" does not match "./a/b".
bool fault_at(DurableStep step, const std::string& path) {
    return g_fault.step == step && (g_fault.only_path.empty() || g_fault.only_path == path);
}

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// ---- the platform's file calls -------------------------------------------------

// Who may read a file a writer creates: its owner alone (a board's
// identity may be in it), or everyone (a trace, the metrics file).
enum class Readers { owner, everyone };

#ifdef _WIN32
// Readers is ignored on Windows. _O_EXCL makes creation fail with EEXIST when the name exists.
int open_new(const std::string& path, Readers) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int open_existing(const std::string& path) { return _open(path.c_str(), _O_RDWR | _O_BINARY); }
int open_for_reading(const std::string& path) { return _open(path.c_str(), _O_RDONLY | _O_BINARY); }
int open_for_append(const std::string& path, Readers) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long write_some(int fd, const std::uint8_t* data, std::size_t size) {
    return _write(fd, data, unsigned(std::min(size, kChunkSize)));
}
long read_some(int fd, std::uint8_t* data, std::size_t size) {
    return _read(fd, data, unsigned(std::min(size, kChunkSize)));
}
// Sets the file's length to `size`, dropping old bytes past the new content.
bool cut_to(int fd, std::size_t size) { return _chsize_s(fd, static_cast<long long>(size)) == 0; }
bool sync_fd(int fd) { return _commit(fd) == 0; }
bool close_fd(int fd) { return _close(fd) == 0; }
// MoveFileEx replaces the old file in one step, as rename() does on POSIX.
bool rename_over(const std::string& from, const std::string& to) {
    // MOVEFILE_WRITE_THROUGH returns only after the move reaches the disk. Of the failures, only
    // access-denied maps to EACCES; every other error becomes EIO.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}
// Windows gives a program no way to sync a folder's entries (a folder
// handle opened for writing needs backup privileges); NTFS journals a
// change of a folder's entries itself. The trace still records the point.
bool sync_folder_entries(const std::string&) { return true; }
#else
// owner gives 0600; everyone gives 0644, which the umask may still narrow at open.
mode_t mode_for(Readers readers) {
    return readers == Readers::owner ? S_IRUSR | S_IWUSR : S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;
}
// A file everyone may read gets that mode whatever the umask.
int open_new(const std::string& path, Readers readers) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode_for(readers));
    // A failed fchmod is ignored, since the file is already created and open.
    if (fd >= 0 && readers == Readers::everyone) static_cast<void>(::fchmod(fd, mode_for(readers)));
    return fd;
}
int open_existing(const std::string& path) { return ::open(path.c_str(), O_RDWR); }
int open_for_reading(const std::string& path) { return ::open(path.c_str(), O_RDONLY); }
int open_for_append(const std::string& path, Readers readers) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, mode_for(readers));
}
long write_some(int fd, const std::uint8_t* data, std::size_t size) {
    return long(::write(fd, data, std::min(size, kChunkSize)));
}
long read_some(int fd, std::uint8_t* data, std::size_t size) {
    return long(::read(fd, data, std::min(size, kChunkSize)));
}
bool cut_to(int fd, std::size_t size) { return ::ftruncate(fd, off_t(size)) == 0; }
bool sync_fd(int fd) { return ::fsync(fd) == 0; }
bool close_fd(int fd) { return ::close(fd) == 0; }
// On POSIX, rename replaces an existing target in one step.
bool rename_over(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }
// A file's new name is durable only once its folder is synced too. A file
// system that cannot sync a folder says EINVAL: nothing more can be done.
bool sync_folder_entries(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    // errno is saved across close so that a failed fsync is reported with its own error, not with
    // close's.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}
#endif

// Loops over short writes. A write of zero bytes is turned into EIO, so the caller never reports a
// stale errno.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long written = write_some(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        done += std::size_t(written);
    }
    return true;
}

// ---- the power-cut trace ---------------------------------------------------------

std::string absolute_text(const std::string& path) {
    // When the path cannot be made absolute, the text as given is used.
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// A relative name such as "x.bin" resolves against the working folder; "." is used only when no
// parent is found.
std::string folder_of(const std::string& path) {
    const fs::path folder = fs::path(absolute_text(path)).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// Each line is opened, appended, synced and closed on its own, so it is on disk before the step it
// records goes on. errno is restored so tracing never changes the error a caller reports.
void trace(const std::string& line) {
    const char* trace_path = std::getenv(kFsyncTraceVariable);
    if (trace_path == nullptr || *trace_path == '\0') return;
    const int saved_errno = errno;
    const int fd = open_for_append(trace_path, Readers::everyone);
    if (fd >= 0) {
        const std::string text = line + "\n";
        static_cast<void>(write_all(fd, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
        static_cast<void>(sync_fd(fd));
        static_cast<void>(close_fd(fd));
    }
    errno = saved_errno;
}

// ---- the steps -------------------------------------------------------------------

DurableResult failure(DurableStep step, const std::string& what, const std::string& path, int error) {
    // For example, ("cannot write", "/a/f", ENOSPC) gives "cannot write /a/f: " followed by the
    // system's text for ENOSPC.
    return {DurableStatus::failed, step, what + " " + path + ": " + system_text(error)};
}

// A success carries read_back as its step; callers here decide by ok(), not by the step.
DurableResult written() { return {DurableStatus::written, DurableStep::read_back, {}}; }

// Whether a write leaves lines in the power-cut trace.
enum class Traced { yes, no };

// Whether the content is the whole file or is added at its end.
enum class Placement { whole_file, appended };

// Writes the content through `fd`, syncs it, closes it.
DurableResult write_sync_close(int fd, const std::string& path, std::span<const std::uint8_t> bytes,
                               Placement placement) {
    // An injected write fault reports ENOSPC without writing anything.
    const bool write_fault = fault_at(DurableStep::write, path);
    if (write_fault || !write_all(fd, bytes) ||
        (placement == Placement::whole_file && !cut_to(fd, bytes.size()))) {
        const int error = write_fault ? ENOSPC : errno;
        close_fd(fd);
        return failure(DurableStep::write, "cannot write", path, error);
    }
    const bool sync_fault = fault_at(DurableStep::sync_file, path);
    if (sync_fault || !sync_fd(fd)) {
        const int error = sync_fault ? EIO : errno;
        close_fd(fd);
        return failure(DurableStep::sync_file, "cannot sync", path, error);
    }
    // A failed close after a good sync is still reported, under the sync_file step.
    if (!close_fd(fd)) return failure(DurableStep::sync_file, "cannot close", path, errno);
    return written();
}

// Writes the whole content through `fd` from its start, syncs it, closes it.
DurableResult write_and_sync(int fd, const std::string& path, std::span<const std::uint8_t> bytes) {
    const DurableResult result = write_sync_close(fd, path, bytes, Placement::whole_file);
    // The trace line, with the absolute path and byte count, is written only after write, sync and
    // close all succeeded.
    if (result.ok()) trace("synced " + absolute_text(path) + " " + std::to_string(bytes.size()));
    return result;
}

// Traced::no drops only the trace line, not the sync.
DurableResult sync_folder_of(const std::string& path, Traced traced = Traced::yes) {
    const std::string folder = folder_of(path);
    const bool sync_fault = fault_at(DurableStep::sync_folder, path);
    if (sync_fault || !sync_folder_entries(folder))
        return failure(DurableStep::sync_folder, "cannot sync the folder", folder, sync_fault ? EIO : errno);
    if (traced == Traced::yes) trace("synced-dir " + folder);
    return written();
}

// Reads the file anew and compares it with what was meant to be in it.
DurableResult read_back(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = open_for_reading(path);
    if (fd < 0) return failure(DurableStep::read_back, "cannot read back", path, errno);
    // With 10 bytes meant, a 10-byte file reads 10 bytes and can compare equal, while a file of 11
    // or more bytes fills all 11 and differs.
    std::vector<std::uint8_t> content(bytes.size() + 1);  // one more: a longer file shows
    std::size_t done = 0;
    long got = 0;
    // Stops at the end of the file (0), on an error (negative) or when the buffer is full.
    while (done < content.size() && (got = read_some(fd, content.data() + done, content.size() - done)) > 0)
        done += std::size_t(got);
    // errno is taken before close_fd can change it.
    const int error = errno;
    close_fd(fd);
    if (got < 0) return failure(DurableStep::read_back, "cannot read back", path, error);
    const bool equal = done == bytes.size() && std::equal(bytes.begin(), bytes.end(), content.begin());
    // An injected read_back fault reports a difference even when the content is equal.
    if (equal && !fault_at(DurableStep::read_back, path)) return written();
    return {DurableStatus::failed, DurableStep::read_back, "the file read back differs from what was written: " + path};
}

// The steps after the content is written: folder, read-back.
DurableResult settle(const std::string& path, std::span<const std::uint8_t> bytes) {
    DurableResult result = sync_folder_of(path);
    // The read-back runs only after the folder sync has succeeded.
    if (result.ok()) result = read_back(path, bytes);
    return result;
}

// ---- the temporary file of a replacement -----------------------------------------

std::string temporary_prefix(const fs::path& target) { return "." + target.filename().string() + "."; }

// ".<name>.<process id>.tmp" beside the file.
std::string temporary_path_for(const fs::path& target) {
    // For example, target "/d/cal.bin" in process 4242 gives "/d/.cal.bin.4242.tmp"; the process
    // id keeps the temporaries of two programs writing one target apart.
    return (target.parent_path() / (temporary_prefix(target) + std::to_string(own_process_id()) + ".tmp")).string();
}

// Temporary files of runs that were killed half way: older than any run
// takes, so no running program still writes them.
void remove_stale_temporaries(const fs::path& folder, const fs::path& target) {
    // Removes only names that start with the target's prefix, end in ".tmp" and were last written
    // more than 10 minutes ago. Errors are ignored, and a folder that cannot be listed ends the
    // sweep.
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

bool name_exists(const std::string& path) {
    std::error_code error;
    // symlink_status makes a dangling symbolic link count as a name that exists.
    return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

std::string DurableResult::reason_line() const {
    // Capitalizes only an ASCII lowercase first letter and adds a newline; an empty reason gives
    // "\n".
    std::string line = reason + "\n";
    if (line[0] >= 'a' && line[0] <= 'z') line[0] = char(line[0] - 'a' + 'A');
    return line;
}

NewDurableFile::~NewDurableFile() {
    // An uncommitted file, including one whose commit failed, is closed and removed.
    if (!committed_) discard();
}

void NewDurableFile::discard() {
    // Removes only a file this object created, so a name_taken result never deletes another file.
    if (fd_ < 0 && !created_) return;
    if (fd_ >= 0) close_fd(fd_);
    fd_ = -1;
    std::error_code ignored;
    if (created_) fs::remove(path_, ignored);
    created_ = false;
}

DurableResult NewDurableFile::create(const std::string& path) {
    // Any earlier uncommitted file of this object is discarded first, so one object can be reused.
    discard();
    path_ = path;
    committed_ = false;
    if (fault_at(DurableStep::create, path)) return failure(DurableStep::create, "cannot create", path, EIO);
    fd_ = open_new(path, Readers::owner);
    if (fd_ < 0) {
        const int error = errno;
        // EEXIST, or any entry at the name even when the open failed for another reason, gives
        // name_taken, so create_first_free goes on to the next name.
        if (error == EEXIST || name_exists(path))
            return {DurableStatus::name_taken, DurableStep::create, "the name " + path + " is taken already"};
        return failure(DurableStep::create, "cannot create", path, error);
    }
    created_ = true;
    trace("created " + absolute_text(path));
    return written();
}

// Tries name_for(0), name_for(1), ... while names are taken. A success or any other failure stops
// at once. With attempts 0 it returns name_taken with "no name to try".
DurableResult NewDurableFile::create_first_free(const std::function<std::string(int)>& name_for, int attempts) {
    DurableResult result{DurableStatus::name_taken, DurableStep::create, "no name to try"};
    for (int attempt = 0; attempt < attempts && result.status == DurableStatus::name_taken; ++attempt)
        result = create(name_for(attempt));
    return result;
}

DurableResult NewDurableFile::commit(std::span<const std::uint8_t> bytes) {
    // Committing without a created file fails at the create step.
    if (fd_ < 0) return {DurableStatus::failed, DurableStep::create, "cannot write " + path_ + ": it was not created"};
    const int fd = fd_;
    // fd_ is cleared first because write_sync_close closes the descriptor on every path, so
    // discard must not close it again.
    fd_ = -1;  // write_and_sync closes it
    DurableResult result = write_and_sync(fd, path_, bytes);
    if (result.ok()) result = settle(path_, bytes);
    if (!result.ok()) {
        discard();
        return result;
    }
    // committed_ keeps the destructor from removing the finished file.
    committed_ = true;
    return result;
}

DurableResult create_durable_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    NewDurableFile file;
    const DurableResult created = file.create(path);
    return created.ok() ? file.commit(bytes) : created;
}

DurableResult rewrite_durable_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    // Opens the existing file without truncating it; write_and_sync cuts it to the new length
    // after writing.
    if (fault_at(DurableStep::create, path)) return failure(DurableStep::create, "cannot open", path, EIO);
    const int fd = open_existing(path);
    if (fd < 0) return failure(DurableStep::create, "cannot open", path, errno);
    trace("rewriting " + absolute_text(path));
    DurableResult result = write_and_sync(fd, path, bytes);
    if (result.ok()) result = settle(path, bytes);
    return result;
}

DurableResult write_durable_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::error_code error;
    // Anything but a regular file at the path (nothing, or a symbolic link) goes to exclusive
    // creation, which reports name_taken when a name is there.
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return create_durable_file(path, bytes);
    const DurableResult result = rewrite_durable_file(path, bytes);
    // Opened and then failed: the file may hold part old, part new content.
    if (!result.ok() && result.step != DurableStep::create) fs::remove(path, error);
    return result;
}

DurableResult append_durable_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::error_code error;
    // Existence is checked before the open, because the open creates the file; only a new file
    // needs its folder synced for its name.
    const bool existed = fs::exists(path, error);
    if (fault_at(DurableStep::create, path)) return failure(DurableStep::create, "cannot open", path, EIO);
    const int fd = open_for_append(path, Readers::owner);
    if (fd < 0) return failure(DurableStep::create, "cannot open", path, errno);
    DurableResult result = write_sync_close(fd, path, bytes, Placement::appended);
    if (result.ok() && !existed) result = sync_folder_of(path, Traced::no);
    return result;
}

DurableResult replace_file_in_one_step(const std::string& path, std::span<const std::uint8_t> bytes) {
    const fs::path target(path);
    std::error_code status_error;
    // A folder at the path is refused before any temporary file is made.
    if (fs::is_directory(target, status_error))
        return {DurableStatus::failed, DurableStep::create, "cannot replace " + path + ": it is a folder"};
    // A bare name is replaced in the working folder.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    remove_stale_temporaries(folder, target);
    const std::string temporary = temporary_path_for(target);
    // Exclusive creation fails rather than reusing a leftover temporary with the same process id.
    // Readers::everyone makes the replaced file readable by all.
    const int fd = open_new(temporary, Readers::everyone);
    if (fd < 0) return failure(DurableStep::create, "cannot create", temporary, errno);
    DurableResult result = write_sync_close(fd, temporary, bytes, Placement::whole_file);
    // The rename comes only after the temporary is written, synced and closed, so the target holds
    // either the old or the whole new content.
    if (result.ok() && !rename_over(temporary, path))
        result = failure(DurableStep::rename, "cannot rename " + temporary + " to", path, errno);
    if (!result.ok()) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return result;
    }
    // There is no read-back here; the folder sync makes the new name durable.
    if (!sync_folder_entries(folder.string()))
        return failure(DurableStep::sync_folder, "cannot sync the folder", folder.string(), errno);
    return written();
}

// Sets the one process-wide fault. No step clears it, and an empty only_path applies it to every
// path.
void fail_durable_step_for_tests(std::optional<DurableStep> step, const std::string& only_path) {
    g_fault = {step, only_path};
}

}  // namespace cv
