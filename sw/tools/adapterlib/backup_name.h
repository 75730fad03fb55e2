// Name of the full backup file that the firmware update writes before it
// erases anything: "flashbackup_<serial>_v<major>.<minor>.<build>_<time
// stamp>", in the working directory. Blanks and colons of the time stamp,
// and anything in the serial number that a file name cannot hold, become
// hyphens, so the name is always one plain file name. A backup never
// replaces a file: when the name is taken (two updates of one board, or of
// two boards with one serial number, within one second), the update takes
// the name with "_2", "_3", ... appended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace cv {

inline constexpr const char* kBackupFilePrefix = "flashbackup";
inline constexpr std::size_t kMaxBackupNameLength = 255;
inline constexpr int kBackupNameAttempts = 100;

// The classic 24-character time stamp "Tue Jan 15 10:20:30 2008" (English
// names, the day of the month right-aligned in two characters).
std::string classic_time_stamp(const std::tm& when);

// The backup file name for a serial number, the board's firmware version
// word and a local time.
std::string backup_file_name(std::string_view serial, std::uint32_t firmware_version, const std::tm& when);

// The same for the local time now (or the test clock's).
std::string backup_file_name_now(std::string_view serial, std::uint32_t firmware_version);

// The name tried at `attempt` (0, 1, ...) when earlier ones are taken:
// `name` itself, then `name`_2, `name`_3, ..., cut so that the number
// always fits within kMaxBackupNameLength.
std::string numbered_backup_name(const std::string& name, int attempt);

// Replaces the local time used by backup_file_name_now; nullptr restores
// the system clock. Tests only.
using LocalTimeSource = std::tm (*)();
void set_local_time_source_for_tests(LocalTimeSource source);

}  // namespace cv
