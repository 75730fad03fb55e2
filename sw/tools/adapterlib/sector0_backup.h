// The sector-0 backup: flash sector 0 (boot ROM) as the text file
// "initbackup" in the working directory, one line per word:
// "tqeflash[0x<address>] = 0x<value>" with CR LF line ends.
#pragma once

#include <cstdint>
#include <string>

namespace cv {

struct Session;

inline constexpr const char* kSector0BackupName = "initbackup";

// Reads sector 0 and writes "initbackup" (in place over an older one),
// synced with its folder and read back (durable_file.h). 0; 16 when the
// file cannot be created or does not reach the disk whole, after the
// reason on standard error; 20 when memory runs out; read_flash's code
// (9, -1), the file left as it was.
// `saved`, when given, receives the file's text for restore_sector0_backup.
[[nodiscard]] std::int32_t save_sector0_backup(Session& session, std::string* saved = nullptr);

// Erases sector 0 and writes "initbackup" back into it. With `saved` (the
// text this run's save_sector0_backup wrote) a file that no longer holds
// it, replaced by a boot-ROM update of another board in the same folder,
// is first written back to this run's text: a board only ever takes its
// own sector 0. 0; 14 when the erase or a flash write fails; 16 when the
// file does not open, has a damaged line or ends early (named on standard
// error); -1 when the flash lock cannot be had.
[[nodiscard]] std::int32_t restore_sector0_backup(Session& session, const std::string* saved = nullptr);

}  // namespace cv
