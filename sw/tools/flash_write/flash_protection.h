// Removing and restoring the chip's block write protection around a flash
// rewrite. Both run without the flash lock except for the status read.
#pragma once

#include <cstdint>

namespace cv {

struct Session;

// Clears the chip's status register and leaves write enable set.
// 0, or 8 when the status write or the final wait failed.
[[nodiscard]] std::int32_t unprotect_flash(Session& session);

// Sets the protection bit (status | 8) and issues write disable. A status
// read that fails is tried once more after a forced release of the flash
// lock; a status write that fails is tried again, up to kReprotectAttempts
// times. 0; -1 when the status cannot be read; 9 when the status write keeps
// failing or the write disable's wait fails.
inline constexpr int kReprotectAttempts = 3;
[[nodiscard]] std::int32_t reprotect_flash(Session& session);

}  // namespace cv
