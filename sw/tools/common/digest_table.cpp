#include "digest_table.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "flash_erase.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "flash_progress.h"
#include "flash_read.h"
#include "md5_digest.h"
#include "request_channel.h"
#include "user_sector_recovery.h"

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
    const std::uint32_t first = (digest_slot_address(sector) - kUserAreaAddress) / kFlashWordSize;
    for (std::uint32_t i = 0; i < kDigestSlotSize / kFlashWordSize; ++i)
        user_words[first + i] = get_le32(slot + i * kFlashWordSize);
}

// Writes `count` words from `address`; false at the first failed write.
bool write_area(std::uint32_t address, const std::vector<std::uint32_t>& words) {
    for (std::uint32_t i = 0; i < words.size(); ++i)
        if (write_flash_word(address + i * kFlashWordSize, words[i]) == -1) return false;
    return true;
}

struct UserSectorCopy {
    std::vector<std::uint32_t> vpd = std::vector<std::uint32_t>(kVpdWords);
    std::vector<std::uint32_t> user = std::vector<std::uint32_t>(kUserAreaWords);
    std::vector<std::uint32_t> reserved = std::vector<std::uint32_t>(kReservedWords);
};

std::int32_t read_user_sector(UserSectorCopy& copy) {
    if (std::int32_t rc = read_flash(kVpdAddress, kVpdWords, copy.vpd.data())) return rc;
    if (std::int32_t rc = read_flash(kUserAreaAddress, kUserAreaWords, copy.user.data())) return rc;
    return read_flash(kReservedAddress, kReservedWords, copy.reserved.data());
}

// Saves the areas that sector 62 should hold and says where, on stderr.
void report_unwritten_user_sector(const UserSectorCopy& copy, const char* cause) {
    std::string name;
    const bool saved = save_user_sector_recovery({copy.user.data(), copy.vpd.data(), copy.reserved.data()}, name);
    if (saved)
        std::fprintf(stderr, "%s after erasing sector 62; user area, VPD and reserved area saved to %s\n", cause,
                     name.c_str());
    else
        std::fprintf(stderr, "%s after erasing sector 62; user area, VPD and reserved area could not be saved to %s\n",
                     cause, name.c_str());
}

}  // namespace

void apply_digest_exclusion(std::uint32_t address, std::uint8_t* bytes, std::size_t size) {
    const std::uint64_t end = std::uint64_t(address) + size;
    if (end <= kExcludedFirst || address >= kExcludedEnd) return;
    for (const ExcludedWord& word : kExcludedWords) {
        if (word.address < address || word.address + kFlashWordSize > end) continue;
        const std::uint32_t offset = word.address - address;
        if (offset % kFlashWordSize == 0) put_le32(bytes + offset, word.hashed_as);
    }
}

void store_digest_slot(std::uint8_t* slot, const Md5Digest& digest) {
    for (std::size_t k = 0; k < digest.size(); ++k) slot[k] = digest[digest.size() - 1 - k];
}

std::int32_t read_sector_digest(std::uint32_t slot_address, Md5Digest& out) {
    if (lock_flash() != 0) return kDigestLockUnavailable;
    Md5Digest digest{};
    // Slot word 3 holds digest bytes 0-3 with byte 0 most significant.
    for (std::uint32_t i = 0; i < kDigestSlotSize / kFlashWordSize; ++i) {
        std::uint32_t word = 0;
        const std::uint32_t offset = kDigestSlotSize - kFlashWordSize * (i + 1);
        if (read_flash_word(slot_address + offset, word) == -1) {
            unlock_flash();
            return -1;
        }
        for (std::uint32_t b = 0; b < kFlashWordSize; ++b)
            digest[i * kFlashWordSize + b] = std::uint8_t(word >> (8 * (kFlashWordSize - 1 - b)));
    }
    unlock_flash();
    out = digest;
    return 0;
}

std::int32_t build_digest_table(std::uint8_t* image) {
    Md5Digest digest{};
    for (int sector = 0; sector < kSectorCount; ++sector) {
        if (sector == kUserSector) continue;
        md5_image_sector(image, sector_base(sector), digest);
        store_digest_slot(image + digest_slot_address(sector), digest);
        report_percent(percent_of(sector, kSectorCount));
    }
    // Sector 62 holds the table, so its digest comes last, over the filled table.
    md5_image_sector(image, kUserSectorAddress, digest);
    store_digest_slot(image + digest_slot_address(kUserSector), digest);
    finish_percent(100);
    return 0;
}

std::int32_t update_sector_digest(int sector) {
    if (sector < 0 || sector >= kSectorCount) return -1;
    UserSectorCopy copy;
    if (std::int32_t rc = read_user_sector(copy)) return rc;
    Md5Digest digest{};
    if (std::int32_t rc = md5_flash(sector_base(sector), kSectorSize, digest)) return rc;
    store_slot_words(copy.user.data(), sector, digest);

    if (erase_sector(kUserAreaAddress) != 0) return kUserSectorEraseFailed;
    if (!lock_flash_after_erase()) {
        report_unwritten_user_sector(copy, "Flash lock not available");
        return kFlashWriteFailed;
    }
    // Each area is written as far as it goes; a failure does not stop the next.
    bool written = write_area(kUserAreaAddress, copy.user);
    written = write_area(kVpdAddress, copy.vpd) && written;
    written = write_area(kReservedAddress, copy.reserved) && written;
    unlock_flash();
    if (written) return 0;
    report_unwritten_user_sector(copy, "Flash write failed");
    return kFlashWriteFailed;
}

}  // namespace cv
