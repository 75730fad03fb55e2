// What a copy of sector 62 kept off the board (a journal) depends on
// outside sector 62, and the check that the flash still matches it.
//
// Sector 62 holds the digest table of every other sector and the firmware
// version word. A journal written before a firmware update holds the old
// firmware's table and version: written back over the new firmware, it
// would leave every sector failing its check. So a journal records the
// digests the other sectors had when it was written, and is taken only
// while the flash still has them.
//
// Cheap to record: the table sector 62 held on the flash (which a verified
// board matches), and sectors 0 and 63 hashed from the flash, since those
// are the only sectors outside 62 that the flows keeping a journal change
// (the boot-ROM update writes them before it refreshes their digests). The
// whole flash is hashed only when a journal is about to be taken.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "flash_layout.h"
#include "md5_service.h"
#include "user_sector_areas.h"

namespace cv {

inline constexpr std::uint32_t kDigestTableWords = kDigestTableSize / kFlashWordSize;  // 256

struct FlashBasis {
    // The digest table (the first 256 user-area words) as the flash held it.
    std::array<std::uint32_t, kDigestTableWords> table_on_flash{};
    // Sectors 0 and 63 as hashed from the flash; zeros when they could not be.
    Md5Digest boot_sector{};
    Md5Digest boot_copy{};
    friend bool operator==(const FlashBasis&, const FlashBasis&) = default;
};

// The basis of a journal written now. 0, or read_flash's code (9, -1) for
// the table; a sector that cannot be hashed is recorded as zeros, which
// only narrows what the journal is later taken for.
[[nodiscard]] std::int32_t read_flash_basis(FlashBasis& basis);

// The digests the sectors outside 62 have on the flash now, hashed once, on
// the first call, and only then. Sector 61 is left out while its first
// word is 0, as verification leaves it out.
class FlashDigestsNow {
public:
    struct Digests {
        std::array<Md5Digest, kSectorCount> sector{};
        std::array<bool, kSectorCount> checked{};
    };
    // nullptr when the flash could not be read.
    const Digests* get();

private:
    bool hashed_ = false;
    std::optional<Digests> digests_;
};

// Empty when every checked sector outside 62 has on the flash one of the
// digests the journal was written with: the table it holds (`areas`), the
// table the flash held (`basis`), or, for sectors 0 and 63, their digest
// then. Otherwise why it is not taken, as a clause for the operator.
std::string basis_mismatch(const UserSectorBuffers& areas, const FlashBasis& basis, FlashDigestsNow& flash);

}  // namespace cv
