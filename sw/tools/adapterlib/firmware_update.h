// The firmware update: replaces the whole flash of the current board with
// the ROM image that fits it, keeping the board's serial number, MAC slots
// and reserved area; saves a full backup first and writes it back when
// erasing or writing fails; verifies the new flash against its digest
// table. Reports its course on the console and through the update stages
// of the flash progress record (0 to 9; every run ends at 9).
#pragma once

#include <cstdint>
#include <string>

#include "rom_image.h"

namespace cv {

struct Session;

// The update of the current board with the image `checked` holds, as the
// image check on this board read it: the image file is not read again.
// The board's user area and type are read afresh, and the image must still
// be the one chosen for the board. A failed check's code is returned as it
// is, with nothing done. 0 on success, else a result code: -1 (erase failed,
// restored; or the image is not this board's), 9, 12, 13, 14 (write failed,
// restored), 16, 20, 26, 27, 31. The backup never replaces a file
// (backup_name.h) and is read back before the erase: 16 when it cannot be
// made. `backup_written`, when given, receives the name of the backup the
// update wrote (left as it is when it wrote none).
[[nodiscard]] std::int32_t run_flash_update(Session& session, CheckedImage checked,
                                            std::string* backup_written = nullptr);

// The update as the library's export and adapterctl run it: the image check
// on `directory` (null searches the working directory, then BASEDIR), then
// the update with the image it read. The check's code when it fails.
[[nodiscard]] std::int32_t update_firmware(Session& session, const char* directory,
                                           std::string* backup_written = nullptr);

}  // namespace cv
