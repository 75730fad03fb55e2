// Filling and rewriting the sector digest table: the image builder's table
// and the rewrite of one sector's slot in flash through the sector 62
// rewrite.
#include <cstdio>
#include <vector>

#include "digest_rewrite.h"
#include "digest_table.h"
#include "flash_layout.h"
#include "flash_progress.h"
#include "little_endian.h"
#include "md5_digest.h"
#include "result_codes.h"
#include "user_sector_rewrite.h"
#include "session.h"

namespace cv {
namespace {

// Puts a digest into slot `sector` of a user-area copy held as words.
void store_slot_words(std::uint32_t* user_words, int sector, const Md5Digest& digest) {
    std::uint8_t slot[kDigestSlotSize];
    store_digest_slot(slot, digest);
    const std::uint32_t first = (digest_slot_address(sector) - kUserAreaAddress) / kFlashWordSize;
    for (std::uint32_t i = 0; i < kDigestSlotSize / kFlashWordSize; ++i)
        user_words[first + i] = get_u32(slot, i * kFlashWordSize);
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

std::int32_t build_digest_table(Session& session, std::uint8_t* image) {
    Md5Digest digest{};
    for (int sector = 0; sector < kSectorCount; ++sector) {
        if (sector == kUserSector) continue;
        static_cast<void>(md5_image_sector(image, sector_base(sector), digest));  // always 0
        store_digest_slot(image + digest_slot_address(sector), digest);
        report_percent(session, percent_of(sector, kSectorCount));
    }
    // Sector 62 holds the table, so its digest comes last, over the filled table.
    static_cast<void>(md5_image_sector(image, kUserSectorAddress, digest));  // always 0
    store_digest_slot(image + digest_slot_address(kUserSector), digest);
    finish_percent(session, 100);
    return 0;
}

std::int32_t update_sector_digest(Session& session, int sector) {
    if (sector < 0 || sector >= kSectorCount) return result::kFailed;
    UserSectorBuffers areas;
    if (std::int32_t rc = read_user_sector_areas(session, areas)) return rc;
    UserSectorFlow flow(session);
    if (std::int32_t rc = flow.begin(areas)) return rc;
    Md5Digest digest{};
    // Sector 62 is hashed as the rewrite will leave it: the flash may still
    // hold an unfinished rewrite, or leftovers outside the three areas.
    if (sector == kUserSector)
        digest = user_sector_digest_of(areas);
    else if (std::int32_t rc = md5_flash(session, sector_base(sector), kSectorSize, digest))
        return rc;
    store_slot_words(areas.user.data(), sector, digest);
    return rewrite_user_sector(session, areas);
}

}  // namespace cv
