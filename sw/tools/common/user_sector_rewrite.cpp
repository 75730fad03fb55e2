/*
 * Rewrites sector 62 in a fixed order: journal, erase, flash lock, the three area writes, unlock,
 * read-back, then journal removal. Each step runs only after the one before it succeeded. A
 * failure after the erase leaves both the journal and a recovery file, and a failed erase leaves
 * the journal.
 */
#include "user_sector_rewrite.h"

#include <cstdio>

#include "flash_erase.h"
#include "flash_lock.h"
#include "user_sector_journal.h"
#include "user_sector_recovery.h"

namespace cv {

std::int32_t rewrite_user_sector(const UserSectorBuffers& areas) {
    std::string journal;
    if (!write_user_sector_journal(areas, journal)) return kRewriteWriteFailed;
    if (erase_sector(kUserAreaAddress) != 0) {
        report_failed_user_sector_erase(journal);
        return kRewriteEraseFailed;
    }
    if (!lock_flash_after_erase()) {
        save_unwritten_user_sector(areas, "Flash lock not available");
        return kRewriteWriteFailed;
    }
    // Each area is written as far as it goes; a failure does not stop the next.
    bool written = write_area_words(kUserAreaAddress, areas.user.data(), kUserAreaWords) == kUserAreaWords;
    // The write comes before `&& written`, so it still runs when an earlier area failed.
    written = write_area_words(kVpdAddress, areas.vpd.data(), kVpdWords) == kVpdWords && written;
    written = write_area_words(kReservedAddress, areas.reserved.data(), kReservedWords) == kReservedWords && written;
    unlock_flash();
    if (!written || !user_sector_holds(areas)) {
        save_unwritten_user_sector(areas, "Flash write failed");
        return kRewriteWriteFailed;
    }
    // Reached only when every write finished and the read-back matched.
    remove_user_sector_journal(journal);
    return 0;
}

void report_failed_user_sector_erase(const std::string& journal) {
    std::fprintf(stderr, "Sector 62 may be partly erased; user area, VPD and reserved area are kept in %s\n",
                 journal.c_str());
}

}  // namespace cv
