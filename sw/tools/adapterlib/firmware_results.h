// Result codes of the firmware maintenance flows (image check, update,
// backup and restore). The same code means the same thing in every flow.
#pragma once

#include <cstdint>

namespace cv::firmware_result {

inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kFailed = -1;             // bulk erase failed, flash word read failed
inline constexpr std::int32_t kWrongBackup = 5;         // backup of a board with another serial number
inline constexpr std::int32_t kLockUnavailable = 9;     // the flash lock could not be had
inline constexpr std::int32_t kFlashReadFailed = 12;    // user area or reserved area unreadable
inline constexpr std::int32_t kDigestMismatch = 13;     // the flash does not match its digest table
inline constexpr std::int32_t kFlashWriteFailed = 14;   // a flash word write failed
inline constexpr std::int32_t kFileError = 16;          // file missing, unreadable, short or unwritable
inline constexpr std::int32_t kOutOfMemory = 20;
inline constexpr std::int32_t kDirectoryNotFound = 21;  // the image directory was not found
inline constexpr std::int32_t kNoImageVariant = 26;     // board type known, serial number matches no image
inline constexpr std::int32_t kNoImageForType = 27;     // board type without an image
inline constexpr std::int32_t kBoardTypeUnreadable = 31;

}  // namespace cv::firmware_result
