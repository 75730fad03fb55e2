// Reading the sector digest table and the exclusion rule its digests
// follow; the rewrite of the table is in digest_rewrite.cpp.
#include "digest_table.h"

#include <array>

#include "flash_layout.h"
#include "flash_lock.h"
#include "little_endian.h"
#include "md5_digest.h"
#include "request_channel.h"
#include "result_codes.h"
#include "session.h"

namespace cv {
namespace {

// An excluded flash word and the value the digest uses in its place.
struct ExcludedWord {
    std::uint32_t address;
    std::uint32_t hashed_as;
};

// Slot 62 (sector 62's own digest) and user-area offsets 0x410 and 0x414.
constexpr std::array<ExcludedWord, 6> kExcludedWords = {{
    {0x3E83E0, 0x00000000},
    {0x3E83E4, 0x00000000},
    {0x3E83E8, 0x00000000},
    {0x3E83EC, 0x00000000},
    {0x3E8410, 0xFFFFFFFF},
    {0x3E8414, 0xFFFFFFFF},
}};
// The span from the first excluded word to the end of the last one. Buffers outside it are left
// alone without scanning the table.
constexpr std::uint32_t kExcludedFirst = 0x3E83E0;
constexpr std::uint32_t kExcludedEnd = 0x3E8418;

}  // namespace

void apply_digest_exclusion(std::uint32_t address, std::uint8_t* bytes, std::size_t size) {
    // Computed in 64 bits so that address plus size cannot wrap around.
    const std::uint64_t end = std::uint64_t(address) + size;
    if (end <= kExcludedFirst || address >= kExcludedEnd) return;
    for (const ExcludedWord& word : kExcludedWords) {
        // Only words lying wholly inside the buffer are patched. A 0x20-byte buffer from 0x3E8400
        // gets both user-area words, at offsets 0x10 and 0x14, and none of slot 62, which lies
        // below it.
        if (word.address < address || word.address + kFlashWordSize > end) continue;
        const std::uint32_t offset = word.address - address;
        if (offset % kFlashWordSize == 0) put_u32(bytes, offset, word.hashed_as);
    }
}

void store_digest_slot(std::uint8_t* slot, const Md5Digest& digest) {
    for (std::size_t k = 0; k < digest.size(); ++k) slot[k] = digest[digest.size() - 1 - k];
}

// Only an all-zero first word marks the optional sector as unused.
bool optional_sector_in_use(std::uint32_t first_word) { return first_word != 0; }

bool sector_digest_checked(int sector, bool optional_sector_used) {
    return sector != kOptionalSector || optional_sector_used;
}

Md5Digest stored_image_digest(const std::uint8_t* image, int sector) {
    const std::uint8_t* slot = image + digest_slot_address(sector);
    Md5Digest digest{};
    // Reads the slot in reverse, the inverse of store_digest_slot.
    for (std::size_t k = 0; k < digest.size(); ++k) digest[k] = slot[digest.size() - 1 - k];
    return digest;
}

std::vector<SectorDigestMismatch> image_digest_mismatches(const std::uint8_t* image) {
    const bool optional_used = optional_sector_in_use(get_u32(image, kOptionalSectorAddress));
    std::vector<SectorDigestMismatch> mismatches;
    for (int sector = 0; sector < kSectorCount; ++sector) {
        if (!sector_digest_checked(sector, optional_used)) continue;
        SectorDigestMismatch check;
        check.sector = sector;
        static_cast<void>(md5_image_sector(image, sector_base(sector), check.computed));  // always 0
        check.stored = stored_image_digest(image, sector);
        // An all-zero computed digest is reported even when the slot holds the same zeros.
        if (check.computed != check.stored || check.computed == Md5Digest{}) mismatches.push_back(check);
    }
    return mismatches;
}

std::int32_t read_sector_digest(Session& session, std::uint32_t slot_address, Md5Digest& out) {
    FlashLockHold lock(session);
    if (!lock.held()) return result::kDigestLockUnavailable;
    Md5Digest digest{};
    // Slot word 3 holds digest bytes 0-3 with byte 0 most significant.
    for (std::uint32_t i = 0; i < kDigestSlotSize / kFlashWordSize; ++i) {
        std::uint32_t word = 0;
        // Offsets run from the slot's last word back to its first, so i = 0 reads the word holding
        // digest bytes 0 to 3.
        const std::uint32_t offset = kDigestSlotSize - kFlashWordSize * (i + 1);
        // On a failed read, `out` is left unchanged and the hold's destructor gives the lock back.
        if (read_flash_word(session, slot_address + offset, word) != 0) return result::kFailed;
        for (std::uint32_t b = 0; b < kFlashWordSize; ++b)
            digest[i * kFlashWordSize + b] = std::uint8_t(word >> (8 * (kFlashWordSize - 1 - b)));
    }
    lock.release();
    out = digest;
    return 0;
}

}  // namespace cv
