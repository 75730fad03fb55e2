// Result codes of every operation of the suite, with what each means.
//
// Every operation returns a signed 32-bit result: 0 for success, -1 for the
// common failure, a driver status passed through unchanged, or one of the
// small positive codes below, which mean the same thing in every flow. A
// few flows give a code a narrower meaning of their own; those are listed
// after the general table, each beside the code it shares.
//
// Plain constexpr data without dependencies, so that the desktop tool and
// the console tools can show a meaning beside a code.
#pragma once

#include <array>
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

struct Meaning {
    std::int32_t code;
    const char* text;
};

inline constexpr std::array<Meaning, 21> kMeanings{{
    {kOk, "success"},
    {kFailed, "missing argument, no adapter, transport failure or failed flash word read"},
    {kBootFileNotWritten, "a boot-ROM file could not be written and checked"},
    {kWrongBackup, "the file was refused as not this board's, or not of its present flash; standard error says why"},
    {kUserSectorNotErased, "the user-area sector could not be erased"},
    {kLockUnavailable, "the flash lock could not be had"},
    {kLineTooLong, "a descriptor line is too long"},
    {kNothingWritten, "nothing of a file was written"},
    {kFlashReadFailed, "a flash read failed (or the lock for a digest computation could not be had)"},
    {kDigestMismatch, "an MD5 digest does not match"},
    {kFlashWriteFailed, "a flash write failed (or the lock for it could not be had)"},
    {kFileError, "a file is missing, unreadable, too short or could not be written"},
    {kDeclined, "the operator declined at the prompt"},
    {kOutOfMemory, "memory ran out"},
    {kDirectoryNotFound, "the image directory was not found, or the VPD area could not be read"},
    {kInterfaceInvalid, "the interface name is not valid"},
    {kMacRefused, "the MAC address was refused or not written as asked"},
    {kNoImageVariant, "the board type has no image for this serial number"},
    {kNoImageForType, "the board type has no image at all"},
    {kVersionRefused, "the version text is refused"},
    {kUnusable, "the board type or the descriptor is unusable"},
}};

inline constexpr const char* kUnknownMeaning = "an unknown failure";

// The general meaning of `code`; kUnknownMeaning for a code not in the
// table (a driver status passed through, say).
constexpr const char* meaning_of(std::int32_t code) {
    for (const Meaning& entry : kMeanings)
        if (entry.code == code) return entry.text;
    return kUnknownMeaning;
}

// ---- Narrower meanings in one flow ---------------------------------------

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

struct FlowMeaning {
    const char* flow;
    std::int32_t code;
    const char* text;
};

inline constexpr std::array<FlowMeaning, 14> kFlowMeanings{{
    {"write protection", kUnprotectFailed, "the write protection could not be removed"},
    {"write protection", kReprotectFailed, "the write protection could not be set again"},
    {"digest", kDigestLockUnavailable, "the flash lock for the digest computation could not be had"},
    {"board summary", kPortCountUnreadable, "the port count could not be read"},
    {"board summary", kBoardTypeUnreadable, "the board type could not be read"},
    {"firmware update", kFailed, "the bulk erase failed, or the write protection could not be removed"},
    {"MAC address", kMacVpdUnreadable, "the VPD area could not be read"},
    {"MAC address", kMacDigestNotRefreshed, "the digest of sector 62 was not refreshed"},
    {"MAC address", kMacReservedUnreadable, "the reserved area could not be read"},
    {"MAC address", kProtectionStayedOn, "the write protection could not be removed, or a write failed"},
    {"boot ROM", kBootDigestsNotRefreshed, "a file named in the descriptor is missing or does not fit, or a "
                                           "sector digest was not refreshed"},
    {"boot ROM", kProtectionStayedOn, "the write protection could not be removed, or sector 62 was not written"},
    {"boot descriptor", kNoToken, "a comment or empty line, which holds no token"},
    {"journalapply", kJournalRefused, "another board's journal, one written before the firmware on the board, an "
                                      "older journal, a bare copy, or a sector holding other data"},
}};

}  // namespace cv::result
