#include "flash_verify.h"

#include <cstdio>

#include "console_output.h"
#include "digest_table.h"
#include "flash_layout.h"
#include "flash_progress.h"
#include "flash_read.h"
#include "little_endian.h"
#include "result_codes.h"

namespace cv {
namespace {

// Sector 61 is checked unless its first word reads 0.
bool optional_sector_in_use() {
    std::uint32_t first_word = 0;
    if (rom_fast_read(kOptionalSectorAddress, first_word) != 0) {
        print_error("rom_fast_read failed\n");
        return true;
    }
    return first_word != 0;
}

void report_mismatch(int sector, const Md5Digest& stored, const Md5Digest& computed) {
    // The report alternates between the two streams; flushing keeps a
    // console that shows both in order.
    std::fflush(stdout);
    print_error("Error in MD5 of flash sector %d\n read     ", sector);
    print_digest(stored);
    std::fflush(stdout);
    print_error(" expected ");
    print_digest(computed);
    std::fflush(stdout);
}

// The digest a 4 MiB image stores for `sector` (slot bytes reversed).
Md5Digest stored_image_digest(const std::uint8_t* image, int sector) {
    const std::uint8_t* slot = image + digest_slot_address(sector);
    Md5Digest digest{};
    for (std::size_t k = 0; k < digest.size(); ++k) digest[k] = slot[digest.size() - 1 - k];
    return digest;
}

}  // namespace

std::int32_t verify_sector(int sector, DigestVariant variant) {
    Md5Digest computed{};
    const bool computed_ok = md5_flash(sector_base(sector), kSectorSize, computed, variant) == 0;
    Md5Digest stored{};
    const bool stored_ok = read_sector_digest(digest_slot_address(sector), stored) == 0;
    // A failed computation or slot read leaves zeros; two zero digests must
    // not pass for a sector that was never checked.
    if (computed_ok && stored_ok && computed == stored) return 0;
    report_mismatch(sector, stored, computed);
    return result::kDigestMismatch;
}

std::int32_t verify_flash(DigestVariant variant) {
    const bool reports = variant == DigestVariant::library;
    std::int32_t outcome = 0;
    for (int sector = 0; sector < kSectorCount; ++sector) {
        if (sector == kOptionalSector && !optional_sector_in_use()) continue;
        if (verify_sector(sector, variant) != 0) {
            print_error(" Error in MD5 of sector %d of flash\n", sector);
            outcome = result::kDigestMismatch;
        }
        if (reports) report_percent(percent_of(sector, kSectorCount));
    }
    if (reports) finish_percent(100);
    return outcome;
}

std::int32_t verify_image_digests(const std::uint8_t* image) {
    std::int32_t outcome = 0;
    for (int sector = 0; sector < kSectorCount; ++sector) {
        if (sector == kOptionalSector && get_u32(image, kOptionalSectorAddress) == 0) continue;
        Md5Digest computed{};
        static_cast<void>(md5_image_sector(image, sector_base(sector), computed));  // always 0
        const Md5Digest stored = stored_image_digest(image, sector);
        if (computed == stored && computed != Md5Digest{}) continue;
        report_mismatch(sector, stored, computed);
        print_error(" Error in MD5 of sector %d of flash\n", sector);
        outcome = result::kDigestMismatch;
    }
    return outcome;
}

}  // namespace cv
