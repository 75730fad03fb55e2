/*
 * Simulates on a folder what survives a machine power cut, using the trace a traced program
 * appends to after each flush. read_fsync_trace turns the trace into each file's last synced size
 * and the line of its first sync, plus the lines at which each folder was synced. snapshot_folder
 * has to run before the program does. drop_unsynced_writes then weighs the folder's current files
 * against both the snapshot and the trace. Paths from the trace and paths from the directory
 * listing are both made weakly canonical, so they meet as the same map keys.
 */
#include "fsync_trace.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace cv::reliability {
namespace {

namespace fs = std::filesystem;

constexpr char kFileLine[] = "synced ";
constexpr char kFolderLine[] = "synced-dir ";

// Relative trace paths are joined to base first. weakly_canonical also normalizes a path whose
// file no longer exists, so trace keys still match keys built from directory listings.
fs::path normal(const fs::path& path, const fs::path& base) {
    return fs::weakly_canonical(path.is_absolute() ? path : base / path);
}

// Searching backwards from position 0 can only match at the start, so this is a prefix test.
bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // trunc discards the old content, so a reverted file ends at exactly its snapshot length.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// "synced <path> <size>": the path may hold blanks, the size is the last word.
bool parse_file_line(const std::string& line, fs::path& path, std::uint64_t& size) {
    // Splitting at the last blank lets the path hold blanks: "synced a b 12" gives path "a b" and
    // size 12. If the last blank is inside the prefix there is no path: "synced 12" has its last
    // blank at 6, below the prefix length 7, so it is rejected.
    const std::size_t blank = line.rfind(' ');
    if (blank == std::string::npos || blank < sizeof kFileLine - 1) return false;
    const std::string number = line.substr(blank + 1);
    // Only digits are accepted, so a half-written or garbled size rejects the line instead of
    // reaching stoull.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    path = line.substr(sizeof kFileLine - 1, blank - (sizeof kFileLine - 1));
    size = std::stoull(number);
    return !path.empty();
}

// Was the folder of `file` synced after the file's first sync?
bool entry_synced(const FsyncTrace& trace, const fs::path& file, const FsyncTrace::File& synced) {
    // trace.files keys are canonical, so the parent path is the same canonical folder key that
    // read_fsync_trace built.
    const auto folder = trace.folders.find(file.parent_path());
    if (folder == trace.folders.end()) return false;
    // The folder sync must come on a strictly later line; a folder sync before or at the file's
    // first sync does not cover the new entry.
    for (std::size_t line : folder->second)
        if (line > synced.first_line) return true;
    return false;
}

}  // namespace

FsyncTrace read_fsync_trace(const fs::path& trace_path, const fs::path& base) {
    FsyncTrace trace;
    std::ifstream in(trace_path, std::ios::binary);
    std::size_t number = 0;
    for (std::string line; std::getline(in, line); ++number) {
        // getline sets eof only when the last line ended without a newline; a complete last line
        // leaves eof unset until the next, failing call.
        if (in.eof()) break;  // no newline: the program died while writing it
        if (starts_with(line, kFolderLine)) {
            trace.folders[normal(line.substr(sizeof kFolderLine - 1), base)].push_back(number);
            continue;
        }
        fs::path path;
        std::uint64_t size = 0;
        if (!starts_with(line, kFileLine) || !parse_file_line(line, path, size)) continue;
        const fs::path key = normal(path, base);
        const auto [at, inserted] = trace.files.try_emplace(key, FsyncTrace::File{size, number});
        if (!inserted) at->second.size = size;
    }
    return trace;
}

FolderSnapshot snapshot_folder(const fs::path& folder) {
    FolderSnapshot snapshot;
    std::error_code error;
    // An error ends the listing quietly, so a missing folder yields an empty snapshot. Only
    // top-level regular files are kept, keyed by file name alone.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file()) snapshot[it->path().filename().string()] = read_bytes(it->path());
    return snapshot;
}

DroppedWrites drop_unsynced_writes(const fs::path& folder, const FolderSnapshot& before, const FsyncTrace& trace) {
    DroppedWrites dropped;
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file()) files.push_back(it->path());
    // Sorting keeps the removed, truncated and reverted lists in a fixed order from run to run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        const auto old = before.find(name);
        const auto synced = trace.files.find(fs::weakly_canonical(file));
        const bool was_synced = synced != trace.files.end();
        // A file absent from the snapshot is deleted unless it was synced and its folder was
        // synced later; a file that survives falls through to the size check below.
        if (old == before.end()) {
            if (!was_synced || !entry_synced(trace, synced->first, synced->second)) {
                fs::remove(file);
                dropped.removed.push_back(name);
                continue;
            }
        } else if (!was_synced) {
            if (read_bytes(file) != old->second) {
                write_bytes(file, old->second);
                dropped.reverted.push_back(name);
            }
            continue;
        }
        // Only growth past the last synced size is cut. Content changed within that size is left
        // as written.
        if (fs::file_size(file) > synced->second.size) {
            fs::resize_file(file, synced->second.size);
            dropped.truncated.push_back(name);
        }
    }
    return dropped;
}

std::string describe(const DroppedWrites& dropped) {
    std::string text;
    auto list = [&](const char* what, const std::vector<std::string>& names) {
        // Entries from all three lists are joined with ", ", e.g. "removed a, truncated b"; the
        // text is empty when nothing was dropped.
        for (const std::string& name : names) text += (text.empty() ? "" : ", ") + std::string(what) + " " + name;
    };
    list("removed", dropped.removed);
    list("truncated", dropped.truncated);
    list("reverted", dropped.reverted);
    return text;
}

}  // namespace cv::reliability
