// The working directory a setup gives a flow: the sector 62 journals a
// folder shared by two boards holds, and a folder that cannot take a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "session.h"

namespace cv::reliability {

struct FolderFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

struct SharedFolderFiles {
    // The other board's: a journal tied to it and an old bare copy of its
    // sector 62. No flow may take, change or remove them.
    std::vector<FolderFile> other_boards;
    // The flows' board's, of older content: an old bare copy of its sector
    // 62 and a journal tied to a port address the driver no longer reports.
    std::vector<FolderFile> leftovers;
};

// Made with the suite's own journal code in `session`, whose rig's boards
// on `target_device` and `other_device` hold what the cases start from.
// Needs a current directory that takes files (it writes and removes one).
SharedFolderFiles make_shared_folder_files(Session& session, int target_device, int other_device);

void place_files(const std::vector<FolderFile>& files, const std::filesystem::path& directory);

// The names of `files` missing from `directory` or changed there, or "".
std::string missing_or_changed(const std::vector<FolderFile>& files, const std::filesystem::path& directory);

// Enters `directory` and removes it: no file can be made in the working
// directory then, whoever the user is. False when it could not be removed.
bool enter_removed_directory(const std::filesystem::path& directory);

}  // namespace cv::reliability
