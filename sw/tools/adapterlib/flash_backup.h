// Full flash backups (a 4 MiB file, byte n = flash byte n, the layout of a
// ROM image) and their restore. The restore writes the backup with the
// update's own steps (firmware_write.h).
#pragma once

#include <cstdint>
#include <string>

#include "board_records.h"

namespace cv {

struct Session;

// Saves the whole flash to the new file `name` (owner read and write),
// never over an existing file: the flash is read once into memory, the
// file created exclusively, written, synced with its folder and read back
// against what was read. A failure removes the file it created and says
// why on standard error. 0; 16 when the file cannot be created (or exists)
// or does not reach the disk whole; 20 when memory runs out; the flash
// read's code (9 or -1).
[[nodiscard]] std::int32_t backup_flash_to_file(Session& session, const std::string& name);

// The same under the first free name of `wanted`, `wanted`_2, `wanted`_3,
// ... (numbered_backup_name); `used` is the name written (or tried last).
[[nodiscard]] std::int32_t backup_flash_to_new_file(Session& session, const std::string& wanted, std::string& used);

// Writes the full backup `name` back to the flash of the current board,
// keeping the board's reserved area, then reads the flash back and checks
// every sector's digest. The file must be this board's (backup_identity.h);
// the update's own restore after a failed erase or write passes the user
// area it read before the erase (`before_erase`) instead, which the file
// must match. 0 (also for a null name); -1 (the erase failed); 5 (not this
// board's file); 9; 12; 13 (written, but a sector digest does not match);
// 14 (a write failed or did not read back); 16; 20; 31.
[[nodiscard]] std::int32_t restore_flash_from_file(Session& session, const char* name,
                                                   const UserAreaRecord* before_erase = nullptr);

}  // namespace cv
