// A machine power cut, simulated on a folder: what a program wrote but
// never flushed to disk is dropped. The programs tell what they flushed
// through the CV_FSYNC_TRACE file, to which they append a line after each
// flush (the line itself flushed too):
//
//   synced <path> <size>      after a file's fsync, with its size then
//   synced-dir <folder>       after a folder's fsync
//
// Relative paths are taken from the program's working directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cv::reliability {

inline constexpr char kFsyncTraceVariable[] = "CV_FSYNC_TRACE";

struct FsyncTrace {
    struct File {
        std::uint64_t size = 0;        // at its last sync
        std::size_t first_line = 0;    // the line of its first sync
    };
    std::map<std::filesystem::path, File> files;
    // The lines at which each folder was synced.
    std::map<std::filesystem::path, std::vector<std::size_t>> folders;
};

// The trace at `trace`, its relative paths taken from `base`. Lines of
// another form (a line half written when the program died) are skipped.
FsyncTrace read_fsync_trace(const std::filesystem::path& trace, const std::filesystem::path& base);

// A folder's files as they were before a program ran, so that a file the
// program changed without flushing can go back to what the disk held.
using FolderSnapshot = std::map<std::string, std::vector<std::uint8_t>>;
FolderSnapshot snapshot_folder(const std::filesystem::path& folder);

struct DroppedWrites {
    std::vector<std::string> removed;    // new files the disk never held
    std::vector<std::string> truncated;  // cut back to their synced size
    std::vector<std::string> reverted;   // changed without a flush: back to the snapshot
};

// The folder as the disk holds it after a power cut: a file that is new
// since `before` survives only when it was synced and its folder was
// synced after that (its entry may be lost otherwise), cut back to its
// last synced size; a file of `before` changed without a sync goes back to
// its old content; one synced keeps its synced size. Files of `before`
// that are unchanged stay.
DroppedWrites drop_unsynced_writes(const std::filesystem::path& folder, const FolderSnapshot& before,
                                   const FsyncTrace& trace);

std::string describe(const DroppedWrites& dropped);

}  // namespace cv::reliability
