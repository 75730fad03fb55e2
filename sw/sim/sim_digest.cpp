/*
 * Computes the MD5 of each 64 KiB sector, writes the digests into their byte-reversed slots and
 * checks an image against them. Sector 62, which holds the slots, is hashed with six words
 * replaced so that its own slot and two other words do not affect its digest.
 */
#include "sim_digest.h"

#include <cstring>
#include <memory>

#include "sim_layout.h"

namespace cvsim {

cv::Md5Digest sector_digest(const std::uint8_t* image, unsigned sector) {
    const std::uint32_t base = sector * kSectorSize;
    if (sector != kUserSector) return cv::md5_of(image + base, kSectorSize);
    // Sector 62: hash a copy with the excluded words replaced.
    auto copy = std::make_unique<std::uint8_t[]>(kSectorSize);
    std::memcpy(copy.get(), image + base, kSectorSize);
    // The six words are replaced in a copy, so the image itself is left unchanged while its digest
    // is computed.
    for (std::uint32_t address : {0x3E83E0u, 0x3E83E4u, 0x3E83E8u, 0x3E83ECu, 0x3E8410u, 0x3E8414u}) {
        std::uint8_t* p = copy.get() + (address - base);
        store_le32(p, digest_word(address, load_le32(p)));
    }
    return cv::md5_of(copy.get(), kSectorSize);
}

void store_digest_slot(std::uint8_t* image, unsigned sector, const cv::Md5Digest& digest) {
    std::uint8_t* slot = image + kUserAreaAddress + 16 * sector;
    // The bytes go in reverse order: digest byte 15 lands in slot byte 0 and digest byte 0 in slot
    // byte 15.
    for (int k = 0; k < 16; ++k) slot[k] = digest[15 - k];
}

cv::Md5Digest stored_digest(const std::uint8_t* image, unsigned sector) {
    const std::uint8_t* slot = image + kUserAreaAddress + 16 * sector;
    cv::Md5Digest digest{};
    for (int k = 0; k < 16; ++k) digest[15 - k] = slot[k];
    return digest;
}

void build_digest_table(std::uint8_t* image) {
    for (unsigned s = 0; s < kSectorCount; ++s)
        if (s != kUserSector) store_digest_slot(image, s, sector_digest(image, s));
    // The other slots lie inside sector 62 and are hashed into its digest, so it can only be
    // computed once they are all written.
    store_digest_slot(image, kUserSector, sector_digest(image, kUserSector));
}

int verify_digest_table(const std::uint8_t* image, std::uint64_t* bad_sectors) {
    int bad = 0;
    std::uint64_t mask = 0;
    for (unsigned s = 0; s < kSectorCount; ++s) {
        // When sector 61's first word is 0, the sector is skipped and never counted as bad.
        if (s == 61 && load_le32(image + kOptionalSectorAddress) == 0) continue;
        if (sector_digest(image, s) != stored_digest(image, s)) {
            ++bad;
            mask |= std::uint64_t(1) << s;
        }
    }
    if (bad_sectors) *bad_sectors = mask;
    return bad;
}

}  // namespace cvsim
