/*
 * Records the digest table that sector 62 held on the flash when a journal was written, and later
 * checks the other sectors against it. FlashDigestsNow::get hashes each sector it checks once and
 * caches the result. It leaves out sector 62, the boot-ROM sectors and any sector
 * sector_digest_checked excludes. basis_mismatch then compares each checked sector's MD5 with its
 * slot in the journal's own table and with its slot in the recorded table. It turns the sectors
 * that match neither into a clause for the operator.
 */
#include "user_sector_basis.h"

#include <vector>

#include "board_records.h"
#include "digest_table.h"
#include "flash_read.h"
#include "md5_digest.h"
#include "session.h"

namespace cv {
namespace {

// The digest in slot `sector` of a table held as user-area words (the slot
// holds the digest's bytes reversed).
Md5Digest digest_in_table(const std::uint32_t* table_words, int sector) {
    Md5Digest digest{};
    // The table words begin at kDigestTableAddress, so subtracting it turns the slot's flash
    // address into a byte offset within `table_words`.
    const std::uint32_t slot = digest_slot_address(sector) - kDigestTableAddress;
    for (std::size_t k = 0; k < digest.size(); ++k)
        digest[k] = area_byte(table_words, slot + std::uint32_t(digest.size() - 1 - k));
    return digest;
}

bool optional_sector_used_on_flash(Session& session) {
    std::uint32_t first_word = 0;
    // A sector whose first word cannot be read is checked.
    return rom_fast_read(session, kOptionalSectorAddress, first_word) != 0 || optional_sector_in_use(first_word);
}

// The digests sector `sector` may have for a journal to be taken.
bool allowed(int sector, const Md5Digest& now, const UserSectorBuffers& areas, const FlashBasis& basis) {
    // The journal's table carries the digests its rewrite will seal, and the basis carries those
    // the flash had when it was written; either one means the sector is unchanged for this
    // journal.
    return now == digest_in_table(areas.user.data(), sector) ||
           now == digest_in_table(basis.table_on_flash.data(), sector);
}

// The boot-ROM sectors, which the comparison leaves out.
bool is_boot_rom_sector(int sector) { return sector == 0 || sector == kBootCopySector; }

// "1-60, 63".
std::string sector_list_text(const std::vector<int>& sectors) {
    std::string text;
    for (std::size_t i = 0; i < sectors.size();) {
        std::size_t last = i;
        while (last + 1 < sectors.size() && sectors[last + 1] == sectors[last] + 1) ++last;
        text += (text.empty() ? "" : ", ") + std::to_string(sectors[i]);
        if (last > i) text += "-" + std::to_string(sectors[last]);
        i = last + 1;
    }
    return text;
}

}  // namespace

std::int32_t read_flash_basis(Session& session, FlashBasis& basis) {
    // Reset first so that nothing from an earlier basis survives into this one.
    basis = FlashBasis{};
    return read_flash(session, kDigestTableAddress, kDigestTableWords, basis.table_on_flash.data());
}

const FlashDigestsNow::Digests* FlashDigestsNow::get(Session& session) {
    // hashed_ is set before hashing, so a first call that failed leaves digests_ empty, and every
    // later call returns nullptr without touching the flash again.
    if (hashed_) return digests_ ? &*digests_ : nullptr;
    hashed_ = true;
    Digests digests;
    const bool optional_in_use = optional_sector_used_on_flash(session);
    for (int sector = 0; sector < kSectorCount; ++sector) {
        if (sector == kUserSector || is_boot_rom_sector(sector) || !sector_digest_checked(sector, optional_in_use))
            continue;
        // One failed hash abandons the whole set.
        if (md5_flash(session, sector_base(sector), kSectorSize, digests.sector[sector]) != 0) return nullptr;
        digests.checked[sector] = true;
    }
    digests_ = digests;
    return &*digests_;
}

std::string basis_mismatch(Session& session, const UserSectorBuffers& areas, const FlashBasis& basis, FlashDigestsNow& flash) {
    const FlashDigestsNow::Digests* now = flash.get(session);
    if (now == nullptr) return "the flash's other sectors could not be read to compare with it";
    std::vector<int> changed;
    for (int sector = 0; sector < kSectorCount; ++sector)
        if (now->checked[sector] && !allowed(sector, now->sector[sector], areas, basis)) changed.push_back(sector);
    if (changed.empty()) return "";
    // The version word comes from the journal's own areas, not from the flash.
    const std::uint32_t firmware = areas.user[kUaFirmwareVersion / kFlashWordSize];
    return "it was written before the firmware on the board: it holds firmware " + version_text(firmware) +
           ", and sector" + (changed.size() > 1 ? "s " : " ") + sector_list_text(changed) +
           " of the flash changed since";
}

}  // namespace cv
