// The sector digest table in the user area: one reversed MD5 slot per
// sector, and the rule that keeps sector 62's own digest independent of the
// table it sits in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "md5_service.h"
#include "user_sector_buffers.h"

namespace cv {

struct Session;

// Digest-exclusion rule: the words of slot 62 are hashed as 0x00000000 and
// the words at user-area offsets 0x410 and 0x414 as 0xFFFFFFFF. Patches the
// excluded words inside `bytes`, which hold flash bytes from `address`.
void apply_digest_exclusion(std::uint32_t address, std::uint8_t* bytes, std::size_t size);

// Stores `digest` into a 16-byte slot in reversed order (slot byte k =
// digest byte 15 - k).
void store_digest_slot(std::uint8_t* slot, const Md5Digest& digest);

// Sector 61 holds firmware only while its first word is not 0; the digest
// checks take it only then. Every other sector is always checked.
bool optional_sector_in_use(std::uint32_t first_word);
bool sector_digest_checked(int sector, bool optional_sector_used);

// The digest a 4 MiB image in memory stores for `sector` (its slot's
// bytes reversed).
Md5Digest stored_image_digest(const std::uint8_t* image, int sector);

struct SectorDigestMismatch {
    int sector = 0;
    Md5Digest stored{};
    Md5Digest computed{};  // with the exclusion rule
};

// The sectors of a 4 MiB image in memory whose digest differs from their
// slot in the image's own table, in sector order, by the rule above for
// sector 61. A digest of zero bytes never passes.
std::vector<SectorDigestMismatch> image_digest_mismatches(const std::uint8_t* image);

// Reads the slot at `slot_address` from flash as digest bytes 0 to 15.
// 0; 12 when the lock cannot be had; -1 when a word read fails.
[[nodiscard]] std::int32_t read_sector_digest(Session& session, std::uint32_t slot_address, Md5Digest& out);


}  // namespace cv
