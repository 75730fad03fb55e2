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
bool optional_sector_used_on_flash(Session& session) {
    std::uint32_t first_word = 0;
    if (rom_fast_read(session, kOptionalSectorAddress, first_word) != 0) {
        print_error(session, "rom_fast_read failed\n");
        return true;
    }
    return optional_sector_in_use(first_word);
}

void report_mismatch(Session& session, int sector, const Md5Digest& stored, const Md5Digest& computed) {
    // The report alternates between the two streams; flushing keeps a
    // console that shows both in order.
    std::fflush(session.out);
    print_error(session, "Error in MD5 of flash sector %d\n read     ", sector);
    print_digest(session, stored);
    std::fflush(session.out);
    print_error(session, " expected ");
    print_digest(session, computed);
    std::fflush(session.out);
}

}  // namespace

std::int32_t verify_sector(Session& session, int sector, DigestVariant variant) {
    Md5Digest computed{};
    const bool computed_ok = md5_flash(session, sector_base(sector), kSectorSize, computed, variant) == 0;
    Md5Digest stored{};
    const bool stored_ok = read_sector_digest(session, digest_slot_address(sector), stored) == 0;
    // A failed computation or slot read leaves zeros; two zero digests must
    // not pass for a sector that was never checked.
    if (computed_ok && stored_ok && computed == stored) return 0;
    report_mismatch(session, sector, stored, computed);
    return result::kDigestMismatch;
}

std::int32_t verify_flash(Session& session, DigestVariant variant) {
    const bool reports = variant == DigestVariant::library;
    std::int32_t outcome = 0;
    for (int sector = 0; sector < kSectorCount; ++sector) {
        if (sector == kOptionalSector && !optional_sector_used_on_flash(session)) continue;
        if (verify_sector(session, sector, variant) != 0) {
            print_error(session, " Error in MD5 of sector %d of flash\n", sector);
            outcome = result::kDigestMismatch;
        }
        if (reports) report_percent(session, percent_of(sector, kSectorCount));
    }
    if (reports) finish_percent(session, 100);
    return outcome;
}

std::int32_t verify_image_digests(Session& session, const std::uint8_t* image) {
    const std::vector<SectorDigestMismatch> mismatches = image_digest_mismatches(image);
    for (const SectorDigestMismatch& mismatch : mismatches) {
        report_mismatch(session, mismatch.sector, mismatch.stored, mismatch.computed);
        print_error(session, " Error in MD5 of sector %d of flash\n", mismatch.sector);
    }
    return mismatches.empty() ? 0 : result::kDigestMismatch;
}

}  // namespace cv
