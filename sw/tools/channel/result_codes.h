// Result codes of every operation of the suite, with what each means.
//
// Every operation returns a signed 32-bit result: 0 for success, -1 for the
// common failure, a driver status passed through unchanged, or one of the
// small positive codes of result_numbers.h, which mean the same thing in
// every flow. A few flows give a code a narrower meaning of their own;
// those are listed after the general table, each beside the code it shares.
//
// Plain constexpr data without dependencies, so that the desktop tool and
// the console tools can show a meaning beside a code.
#pragma once

#include <array>
#include <cstdint>

#include "result_numbers.h"

namespace cv::result {

// ---- The general codes ---------------------------------------------------

struct Meaning {
    std::int32_t code;
    const char* text;
};

inline constexpr std::array<Meaning, 21> kMeanings{{
    {kOk, "success"},
    {kFailed, "missing argument, no adapter, transport failure or failed flash word read"},
    {kBootFileNotWritten, "a boot-ROM file could not be written and checked"},
    {kWrongBackup, "the file is not this board's (serial number, board type or MAC addresses differ, a ROM image, "
                   "or a journal not of the present flash); standard error says why"},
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
