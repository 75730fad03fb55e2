// Whether a full backup file may be written back to the current board.
//
// A restore puts the file's serial number, MAC slots and VPD on the board,
// so it goes ahead only when the file is certainly this board's: the serial
// number matches (or reads erased on the board, and the board type
// matches), and for every port of the board (board_run.h) where the driver
// reports a MAC address, the file's slot of that port holds the same
// address, or the board's MAC journal (mac_journal.h) shows that the
// file's address replaced the reported one (set-mac ran since the driver
// loaded). Only MAC slots are compared, never the VPD, which an update
// refills from its image. A file that would erase a MAC address of the
// board (a ROM image) is never taken.
#pragma once

#include <cstdint>
#include <string>

#include "board_records.h"

namespace cv {

struct Session;

// True when the 4 MiB `image`, read from the file `file_name`, is the
// current board's by the rules above; `board` is the board's user area as
// it reads now. Otherwise false, after saying why on standard error.
[[nodiscard]] bool backup_is_this_boards(Session& session, const std::uint8_t* image, const UserAreaRecord& board,
                                         const std::string& file_name);

// The firmware update's own restore: true when `image` holds the serial
// number and MAC slots the board held before the update erased it
// (`before_erase`). Otherwise false, after saying so on standard error.
[[nodiscard]] bool backup_holds_board_data(Session& session, const std::uint8_t* image,
                                           const UserAreaRecord& before_erase);

}  // namespace cv
