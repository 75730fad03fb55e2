// Verification of the flash against the sector digest table it carries.
#pragma once

#include <cstdint>

#include "md5_digest.h"

namespace cv {

struct Session;

// Compares sector `sector`'s digest computed from flash with its stored
// slot; prints the mismatch report and returns 13 when they differ, else 0.
// A failed computation or slot read is shown as 16 zero bytes and always
// counts as a mismatch.
[[nodiscard]] std::int32_t verify_sector(Session& session, int sector, DigestVariant variant = DigestVariant::library);

// Checks every sector in order (sector 61 only while its first word is not
// 0), reporting each mismatch and going on; 0 or 13. The library variant
// reports its percent per sector and ends with " - DONE".
[[nodiscard]] std::int32_t verify_flash(Session& session, DigestVariant variant = DigestVariant::library);

// verify_flash's check, sector by sector with the same reports, over a
// 4 MiB image in memory that the flash was just read back to hold. 0 or 13.
[[nodiscard]] std::int32_t verify_image_digests(Session& session, const std::uint8_t* image);

}  // namespace cv
