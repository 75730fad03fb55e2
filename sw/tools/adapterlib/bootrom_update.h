// The boot-ROM update: flash sector 0 rewritten from the files that a
// descriptor names for the adapter's board type, the new boot-ROM version
// recorded in the user area, sector 0 copied to sector 63 and the digests
// of sectors 0, 63 and 62 refreshed. "initbackup" answers a failed write.
#pragma once

#include <cstdint>

namespace cv {

struct Session;

// Files must end before this address (their last byte at 0xFFFE at most).
inline constexpr std::int64_t kBootFileLimit = 0xFFFF;

// Does a file of `size` bytes written from `address` stay inside sector 0
// (a negative address would send the words outside it)?
constexpr bool boot_file_fits(std::int64_t address, std::int64_t size) {
    return address >= 0 && address + size <= kBootFileLimit;
}

// Writes the file's bytes as little-endian words from `address` (a partial
// last word completed with zero bytes) under one hold of the lock.
// 0 with the byte count in `bytes_written`; -1 when the file does not open;
// 11 when nothing was written (empty file, lock unavailable); 14 when a
// flash write failed.
[[nodiscard]] std::int32_t write_file_to_flash(Session& session, const char* path, std::uint32_t address,
                                               std::uint32_t& bytes_written);

// write_file_to_flash, then the file's MD5 against the MD5 of the flash
// range written. 0, the write's code, or 13 when the digests differ or
// either could not be computed.
[[nodiscard]] std::int32_t write_and_check_file(Session& session, const char* path, std::uint32_t address);

// Rewrites sector 62 with `version_word` at user-area offset 0x83C, keeping
// the user area, VPD and reserved area. 0; the read's code (9, -1); 7 when
// the erase fails; 14 when the lock cannot be had after the erase or a
// write fails (the areas then go to a recovery file); 16 when the journal
// cannot be written or an unfinished earlier rewrite has no journal beyond
// doubt.
[[nodiscard]] std::int32_t write_bootrom_version(Session& session, std::uint32_t version_word);

// Erases sector 63 and copies sector 0 into it; nothing is copied when the
// erase fails. 0, 12 or 14.
[[nodiscard]] std::int32_t copy_sector0_to_sector63(Session& session);

// The whole update from the descriptor at `path`. Sector 62's areas are read
// and its journal written, and the write protection removed, before sector 0
// is touched. It ends by reading sectors 0, 63 and 62 back against what was
// written (14 when they differ) and checking their digests (13). 0, 1, 7,
// 13, 14, 16, 29, 31, or the areas' read code (9, -1).
[[nodiscard]] std::int32_t run_bootrom_update(Session& session, const char* path);

}  // namespace cv
