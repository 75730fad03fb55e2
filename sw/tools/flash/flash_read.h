// Reading flash words under the flash lock.
#pragma once

#include <cstdint>

namespace cv {

struct Session;

// Both reads hold the board claim (board_claim.h) while they read: the one
// this thread holds already, or one of their own.

// Reads `count` words from `address` upward into `out`. If the lock cannot
// be had, forces a release (a leftover: the claim keeps other programs
// away) and tries once more. 0; 9 when the claim or the lock stays
// unavailable; -1 when a word read fails, in transport or with any driver
// status but 0 (the word it hands back is then not the flash's).
[[nodiscard]] std::int32_t read_flash(Session& session, std::uint32_t address, std::uint32_t count, std::uint32_t* out);

// Reads one word under the lock; the read's status, or -1 (the claim or
// the lock refused among them).
[[nodiscard]] std::int32_t rom_fast_read(Session& session, std::uint32_t address, std::uint32_t& out);

}  // namespace cv
