// Writing a whole image into the flash, the steps the firmware update and
// the restore of a full backup share: the board's reserved area copied into
// the image, every word of the image written to the erased flash, and what
// to make of a bulk erase that failed.
#pragma once

#include <cstdint>
#include <string>

namespace cv {

struct Session;

// Reads the 1024 words of the reserved area (flash 0x3E9000) into the same
// offsets of `image`. 0; 9 without the flash lock; -1 when a read fails.
[[nodiscard]] std::int32_t copy_reserved_area(Session& session, std::uint8_t* image);

// Writes every word of the 4 MiB `image` that is not 0xFFFFFFFF to the
// erased flash, under the flash lock. 0; 9 without the lock; 14 when a
// write fails.
[[nodiscard]] std::int32_t write_image_to_flash(Session& session, const std::uint8_t* image);

// What became of a bulk erase that failed: the chip did not report busy
// (the erase never started), it was busy and is ready now after one more
// wait, or it stays busy. Says so on standard error, and when the chip
// stays busy names `backup_name` and the next step: power-cycle the board,
// then restore that file.
enum class EraseAftermath { not_busy, settled, still_busy };
[[nodiscard]] EraseAftermath settle_after_failed_erase(Session& session, const std::string& backup_name);

}  // namespace cv
