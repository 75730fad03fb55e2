// Full flash backups (a 4 MiB file, byte n = flash byte n, the layout of a
// ROM image) and their restore, plus the two flash steps that the update
// and the restore share: copying the board's reserved area into an image
// in memory and writing a whole image to the erased flash.
#pragma once

#include <cstdint>
#include <string>

namespace cv {

// Reads the 1024 words of the reserved area (flash 0x3E9000) into the same
// offsets of `image`. 0; 9 without the flash lock; -1 when a read fails.
[[nodiscard]] std::int32_t copy_reserved_area(std::uint8_t* image);

// Writes every word of the 4 MiB `image` that is not 0xFFFFFFFF to the
// erased flash, under the flash lock. 0; 9 without the lock; 14 when a
// write fails.
[[nodiscard]] std::int32_t write_image_to_flash(const std::uint8_t* image);

// Saves the whole flash to the new file `name` (owner read and write),
// never over an existing file: the flash is read once into memory, the
// file created exclusively, written, synced with its folder and read back
// against what was read. A failure removes the file it created and says
// why on standard error. 0; 16 when the file cannot be created (or exists)
// or does not reach the disk whole; 20 when memory runs out; the flash
// read's code (9 or -1).
[[nodiscard]] std::int32_t backup_flash_to_file(const std::string& name);

// The same under the first free name of `wanted`, `wanted`_2, `wanted`_3,
// ... (numbered_backup_name); `used` is the name written (or tried last).
[[nodiscard]] std::int32_t backup_flash_to_new_file(const std::string& wanted, std::string& used);

// Writes the full backup `name` back to the flash of the current board,
// keeping the board's reserved area. `board_serial` is the serial number
// read before the flash was erased (the recovery after a failed update);
// without it the serial number is read from the flash. 0 (also for a null
// name), -1, 5, 9, 12, 14, 16, 20 or 31.
[[nodiscard]] std::int32_t restore_flash_from_file(const char* name, const char* board_serial = nullptr);

}  // namespace cv
