// Last resort when sector 62 was erased but could not be written back: its
// intended content goes to a file in the working directory so that the
// board's own data (serial number, MAC addresses, VPD, reserved area) is
// never lost silently.
#pragma once

#include <cstdint>
#include <string>

namespace cv {

inline constexpr const char* kRecoveryFileStem = "sector62recovery";
inline constexpr int kRecoveryNameAttempts = 100;

// The three areas of sector 62 as words, in flash order of their fields.
struct UserSectorAreas {
    const std::uint32_t* user;      // kUserAreaWords
    const std::uint32_t* vpd;       // kVpdWords
    const std::uint32_t* reserved;  // kReservedWords
};

// Writes a 64 KiB image of sector 62 (the areas at their offsets, every
// other byte 0xFF) to a file whose name no existing file has:
// "sector62recovery.bin", else "sector62recovery1.bin", ... Stores the name
// in `name` (also on failure); true when the file was written completely.
bool save_user_sector_recovery(const UserSectorAreas& areas, std::string& name);

}  // namespace cv
