/*
 * Computes the MD5 digests of flash sectors and places them in the digest table at the start of
 * the user area, both in a ROM image held in memory and on the adapter. Before hashing, sector
 * 62's own slot and two user-area words are overwritten with fixed values, so that a digest never
 * covers itself. In a full build, sector 62 holds the table, so its digest is computed after every
 * other slot is filled. Updating one slot on flash reads sector 62's areas, changes that slot in
 * the copy and rewrites the sector.
 */
#include "digest_table.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "flash_layout.h"
#include "flash_lock.h"
#include "flash_progress.h"
#include "md5_digest.h"
#include "request_channel.h"
#include "result_codes.h"
#include "user_sector_rewrite.h"

namespace cv {
namespace {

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
// One past the last excluded word (0x3E8414 + 4), used to skip any range that touches none of
// them.
constexpr std::uint32_t kExcludedFirst = 0x3E83E0;
constexpr std::uint32_t kExcludedEnd = 0x3E8418;

void put_le32(std::uint8_t* out, std::uint32_t word) {
    for (std::uint32_t b = 0; b < kFlashWordSize; ++b) out[b] = std::uint8_t(word >> (8 * b));
}

std::uint32_t get_le32(const std::uint8_t* in) {
    return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
           std::uint32_t(in[3]) << 24;
}

// Puts a digest into slot `sector` of a user-area copy held as words.
void store_slot_words(std::uint32_t* user_words, int sector, const Md5Digest& digest) {
    std::uint8_t slot[kDigestSlotSize];
    store_digest_slot(slot, digest);
    // Word index within the user area; for sector 62 it is (0x3E83E0 - 0x3E8000) / 4 = 248, so
    // words 248-251 are set.
    const std::uint32_t first = (digest_slot_address(sector) - kUserAreaAddress) / kFlashWordSize;
    for (std::uint32_t i = 0; i < kDigestSlotSize / kFlashWordSize; ++i)
        user_words[first + i] = get_le32(slot + i * kFlashWordSize);
}

}  // namespace

Md5Digest user_sector_digest_of(const UserSectorBuffers& areas) {
    std::vector<std::uint8_t> sector = user_sector_image(areas);
    apply_digest_exclusion(kUserSectorAddress, sector.data(), sector.size());
    Md5Computation hash;
    hash.add(sector.data(), sector.size());
    return hash.finish();
}

void store_user_sector_digest(UserSectorBuffers& areas) {
    store_slot_words(areas.user.data(), kUserSector, user_sector_digest_of(areas));
}

void apply_digest_exclusion(std::uint32_t address, std::uint8_t* bytes, std::size_t size) {
    // The end is computed in 64 bits so that a range near the top of the address space cannot
    // wrap.
    const std::uint64_t end = std::uint64_t(address) + size;
    if (end <= kExcludedFirst || address >= kExcludedEnd) return;
    for (const ExcludedWord& word : kExcludedWords) {
        // Only words lying wholly inside the range are replaced, and only when they fall on a word
        // boundary of the buffer.
        if (word.address < address || word.address + kFlashWordSize > end) continue;
        const std::uint32_t offset = word.address - address;
        if (offset % kFlashWordSize == 0) put_le32(bytes + offset, word.hashed_as);
    }
}

void store_digest_slot(std::uint8_t* slot, const Md5Digest& digest) {
    // The slot holds the digest bytes in reverse order; read_sector_digest undoes this.
    for (std::size_t k = 0; k < digest.size(); ++k) slot[k] = digest[digest.size() - 1 - k];
}

std::int32_t read_sector_digest(std::uint32_t slot_address, Md5Digest& out) {
    FlashLockHold lock;
    if (!lock.held()) return result::kDigestLockUnavailable;
    Md5Digest digest{};
    // Slot word 3 holds digest bytes 0-3 with byte 0 most significant.
    for (std::uint32_t i = 0; i < kDigestSlotSize / kFlashWordSize; ++i) {
        std::uint32_t word = 0;
        // i = 0 reads the word at offset 12, giving digest bytes 0-3; i = 3 reads the word at
        // offset 0.
        const std::uint32_t offset = kDigestSlotSize - kFlashWordSize * (i + 1);
        if (read_flash_word(slot_address + offset, word) != 0) return -1;
        for (std::uint32_t b = 0; b < kFlashWordSize; ++b)
            digest[i * kFlashWordSize + b] = std::uint8_t(word >> (8 * (kFlashWordSize - 1 - b)));
    }
    // Released before out is written; on a failed read, out is left unchanged.
    lock.release();
    out = digest;
    return 0;
}

std::int32_t build_digest_table(std::uint8_t* image) {
    Md5Digest digest{};
    for (int sector = 0; sector < kSectorCount; ++sector) {
        if (sector == kUserSector) continue;
        static_cast<void>(md5_image_sector(image, sector_base(sector), digest));  // always 0
        store_digest_slot(image + digest_slot_address(sector), digest);
        // For example, after sector 31 this reports 31 * 100 / 64 = 48 percent.
        report_percent(percent_of(sector, kSectorCount));
    }
    // Sector 62 holds the table, so its digest comes last, over the filled table.
    static_cast<void>(md5_image_sector(image, kUserSectorAddress, digest));  // always 0
    store_digest_slot(image + digest_slot_address(kUserSector), digest);
    finish_percent(100);
    return 0;
}

std::int32_t update_sector_digest(int sector) {
    if (sector < 0 || sector >= kSectorCount) return -1;
    UserSectorBuffers areas;
    if (std::int32_t rc = read_user_sector_areas(areas)) return rc;
    UserSectorFlow flow;
    // begin must succeed before anything is written; its failure code is returned as is.
    if (std::int32_t rc = flow.begin(areas)) return rc;
    Md5Digest digest{};
    // Sector 62 is hashed as the rewrite will leave it: the flash may still
    // hold an unfinished rewrite, or leftovers outside the three areas.
    if (sector == kUserSector)
        digest = user_sector_digest_of(areas);
    else if (std::int32_t rc = md5_flash(sector_base(sector), kSectorSize, digest))
        return rc;
    // Only the chosen slot changes in the copy, which is then handed to rewrite_user_sector, whose
    // result is returned.
    store_slot_words(areas.user.data(), sector, digest);
    return rewrite_user_sector(areas);
}

}  // namespace cv
