// The numbers of the suite's result codes, and nothing else: every
// operation returns a signed 32-bit result, 0 for success, -1 for the
// common failure, a driver status passed through unchanged, or one of the
// small positive codes below. What each code means is kept beside the
// tools (result_codes.h); the numbers live here, at the bottom, so that the
// simulated adapter and the helper programs name the same codes as the
// flows.
#pragma once

#include <cstdint>

namespace cv::result {

// ---- The general codes ---------------------------------------------------

inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kFailed = -1;
inline constexpr std::int32_t kBootFileNotWritten = 1;
inline constexpr std::int32_t kWrongBackup = 5;
inline constexpr std::int32_t kUserSectorNotErased = 7;
inline constexpr std::int32_t kLockUnavailable = 9;
inline constexpr std::int32_t kLineTooLong = 10;
inline constexpr std::int32_t kNothingWritten = 11;
inline constexpr std::int32_t kFlashReadFailed = 12;
inline constexpr std::int32_t kDigestMismatch = 13;
inline constexpr std::int32_t kFlashWriteFailed = 14;
inline constexpr std::int32_t kFileError = 16;
inline constexpr std::int32_t kDeclined = 18;
inline constexpr std::int32_t kOutOfMemory = 20;
inline constexpr std::int32_t kDirectoryNotFound = 21;
inline constexpr std::int32_t kInterfaceInvalid = 23;
inline constexpr std::int32_t kMacRefused = 24;
inline constexpr std::int32_t kNoImageVariant = 26;
inline constexpr std::int32_t kNoImageForType = 27;
inline constexpr std::int32_t kVersionRefused = 29;
inline constexpr std::int32_t kUnusable = 31;

// ---- Narrower meanings in one flow ---------------------------------------
// A few flows give a code a narrower meaning of their own, each beside the
// general code it shares.

// Write protection helpers (unprotect_flash, reprotect_flash).
inline constexpr std::int32_t kUnprotectFailed = 8;
inline constexpr std::int32_t kReprotectFailed = kLockUnavailable;
// Digest of a flash range (md5_flash, read_sector_digest).
inline constexpr std::int32_t kDigestLockUnavailable = kFlashReadFailed;
// Short board summary of the firmware update.
inline constexpr std::int32_t kPortCountUnreadable = kFlashReadFailed;
inline constexpr std::int32_t kBoardTypeUnreadable = kUnusable;
// MAC address programming.
inline constexpr std::int32_t kMacVpdUnreadable = kDirectoryNotFound;
inline constexpr std::int32_t kMacDigestNotRefreshed = kFileError;
inline constexpr std::int32_t kMacReservedUnreadable = kUnusable;
// Flows that rewrite sector 62 on their own (MAC address, boot ROM,
// journalapply): the write protection stayed on, so nothing was written.
inline constexpr std::int32_t kProtectionStayedOn = kFlashWriteFailed;
// Boot-ROM update.
inline constexpr std::int32_t kBootDigestsNotRefreshed = kFileError;
// Boot-ROM descriptor lines: not a failure, the line holds no token.
inline constexpr std::int32_t kNoToken = 32;
// journalapply without --force.
inline constexpr std::int32_t kJournalRefused = kWrongBackup;

}  // namespace cv::result
