#include "flash_verify.h"

#include <cstdio>

#include "console_output.h"
#include "digest_table.h"
#include "flash_layout.h"
#include "flash_progress.h"
#include "flash_read.h"
#include "result_codes.h"
#include "session.h"

namespace cv {
namespace {

// Sector 61's first word read from the flash; a failed read counts as in use.
bool optional_sector_used_on_flash() {
    std::uint32_t first_word = 0;
    if (rom_fast_read(legacy_session(), kOptionalSectorAddress, first_word) != 0) {
        print_error("rom_fast_read failed\n");
        return true;
    }
    return optional_sector_in_use(first_word);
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

}  // namespace

std::int32_t verify_sector(int sector, DigestVariant variant) {
    Md5Digest computed{};
    const bool computed_ok = md5_flash(legacy_session(), sector_base(sector), kSectorSize, computed, variant) == 0;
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
        if (sector == kOptionalSector && !optional_sector_used_on_flash()) continue;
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
    const std::vector<SectorDigestMismatch> mismatches = image_digest_mismatches(image);
    for (const SectorDigestMismatch& mismatch : mismatches) {
        report_mismatch(mismatch.sector, mismatch.stored, mismatch.computed);
        print_error(" Error in MD5 of sector %d of flash\n", mismatch.sector);
    }
    return mismatches.empty() ? 0 : result::kDigestMismatch;
}

}  // namespace cv
