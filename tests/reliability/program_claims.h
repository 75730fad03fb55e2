// What a program's output claims: success (exit status 0, or a line that
// says "successfully" or "read back" about the flash), the backup files it
// announced as good (those lines claim the file, not the flash), and
// whether it was turned away because another program held the board
// (result 9).
#pragma once

#include <string>
#include <vector>

namespace cv::reliability {

inline constexpr int kBoardHeld = 9;

struct ProgramClaims {
    bool success = false;
    std::vector<std::string> success_lines;
    std::vector<std::string> backups;  // as printed: relative to the program's folder, or absolute
    bool board_held = false;           // ended with 9
};

// `status`: the exit status, 0x100 + a signal when one ended the program.
ProgramClaims claims_of(int status, const std::string& text);

}  // namespace cv::reliability
