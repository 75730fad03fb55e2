// Files that protect a board (full backups, the sector-0 backup, sector 62
// journals and recovery files, the MAC journal) are written through here, so that a file
// announced as written is on the disk whole: it is written, synced together
// with its folder, read back and compared with what was meant, before the
// flow goes on to erase anything. A file of ours is created exclusively,
// never over another file; a failure at any step removes nothing that was
// there before (only a file this writer created and could not complete,
// or one of ours it rewrote in place only in part) and says which step
// failed.
//
// Power-cut trace: when the environment variable CV_FSYNC_TRACE names a
// file, every durable write appends lines to it (each line written with
// O_APPEND and synced before the writer goes on), absolute paths:
//   created <path>          a new file exists; neither its content nor its
//                           name is durable yet
//   rewriting <path>        an in-place rewrite starts; the content since
//                           the last "synced" line of the path is uncertain
//   synced <path> <size>    the content (<size> bytes) is on the disk
//   synced-dir <folder>     the folder's entries are on the disk, the names
//                           of files "created" in it before among them
// A test campaign that cuts a machine's power reproduces it after killing
// the program: a file whose content or name was never synced goes, a
// synced one is cut back to its last synced size. The path is everything
// between the first blank and the last one of a "synced" line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace cv {

inline constexpr const char* kFsyncTraceVariable = "CV_FSYNC_TRACE";

enum class DurableStatus {
    written,     // on the disk, synced with its folder, read back equal
    name_taken,  // a file or folder of that name exists; nothing was changed
    failed,      // a step failed (see the reason)
};

// The steps of a durable write, in their order (an in-place rewrite opens
// the file instead of creating it; a replacement renames its temporary
// file over the old one before it syncs the folder).
enum class DurableStep { create, write, sync_file, rename, sync_folder, read_back };

struct DurableResult {
    DurableStatus status = DurableStatus::failed;
    DurableStep step = DurableStep::create;  // the step that failed
    // What failed, e.g. "cannot sync <path>: <system text>"; empty when written.
    std::string reason;
    bool ok() const { return status == DurableStatus::written; }
    // The reason as a console line of its own: capitalised, line feed.
    std::string reason_line() const;
};

// A new file of ours: created exclusively first, its content committed
// later (a backup names its file before it reads the flash). A file that
// was created but never committed whole is removed by the destructor.
class NewDurableFile {
public:
    NewDurableFile() = default;
    ~NewDurableFile();
    NewDurableFile(const NewDurableFile&) = delete;
    NewDurableFile& operator=(const NewDurableFile&) = delete;

    // Creates `path` (owner read and write); name_taken when anything by
    // that name exists.
    DurableResult create(const std::string& path);
    // Creates the first free name of name_for(0), name_for(1), ... up to
    // `attempts` names. path() is the name used, or the last one tried.
    DurableResult create_first_free(const std::function<std::string(int)>& name_for, int attempts);
    // Writes `bytes` as the whole file, syncs it and its folder, reads it
    // back and compares. A failure removes the file.
    DurableResult commit(std::span<const std::uint8_t> bytes);

    const std::string& path() const { return path_; }

private:
    void discard();

    std::string path_;
    int fd_ = -1;
    bool created_ = false;
    bool committed_ = false;
};

// create and commit in one.
DurableResult create_durable_file(const std::string& path, std::span<const std::uint8_t> bytes);

// Rewrites the existing regular file `path`, one of ours, in place (so no
// new disk space is needed beyond growth), cut to the new size, synced
// with its folder and read back. Fails when it does not exist. Its old
// content is gone after a failure part way.
DurableResult rewrite_durable_file(const std::string& path, std::span<const std::uint8_t> bytes);

// rewrite_durable_file when a regular file `path` exists, else
// create_durable_file: for files of ours with a fixed name. An in-place
// rewrite that fails after the file was opened removes it: part old and
// part new, it must not be taken for either later.
DurableResult write_durable_file(const std::string& path, std::span<const std::uint8_t> bytes);

// Appends `bytes` to `path`, a record of ours that only grows (created,
// owner read and write, when missing), syncs it and, when it was created,
// its folder. There is no read-back (the file holds more than this call
// wrote, and a reader skips a line cut short) and no power-cut trace line:
// a power-cut campaign takes such a record as lost, the harder case.
DurableResult append_durable_file(const std::string& path, std::span<const std::uint8_t> bytes);

// Replaces `path` in one step, for readers that must never see it half
// written (the metrics file; not a file that protects a board): the content
// goes to ".<name>.<process id>.tmp" beside it, is synced and renamed over
// the old file, then the folder (as `path` names it) is synced. Temporary
// files of that form older than ten minutes (runs killed half way) are
// removed first. POSIX: the file has mode 0644 whatever the umask (its
// reader may run as another user). A failure leaves the old file as it was
// and no temporary file; a folder of that name is never replaced.
DurableResult replace_file_in_one_step(const std::string& path, std::span<const std::uint8_t> bytes);

// Makes durable writes fail at `step` (the read-back: the file reads back
// different): every write, or with `only_path` only those of that path as
// the caller names it; until called with nullopt. Tests only.
void fail_durable_step_for_tests(std::optional<DurableStep> step, const std::string& only_path = {});

}  // namespace cv
