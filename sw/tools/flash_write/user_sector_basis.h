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
// board matches). The whole flash is hashed only when a journal is about to
// be taken. The firmware lives in sectors 1-61; the boot-ROM sectors 0 and
// 63 are left out of the comparison: the boot-ROM update writes them around
// its rewrites of sector 62 (before their digests are refreshed), and its
// recovery may put sector 0 back from "initbackup" before the journal is
// taken, so either content may be there with the journal still current.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "flash_layout.h"
#include "md5_service.h"
#include "user_sector_areas.h"

namespace cv {

struct Session;

inline constexpr std::uint32_t kDigestTableWords = kDigestTableSize / kFlashWordSize;  // 256

struct FlashBasis {
    // The digest table (the first 256 user-area words) as the flash held it.
    std::array<std::uint32_t, kDigestTableWords> table_on_flash{};
    friend bool operator==(const FlashBasis&, const FlashBasis&) = default;
};

// The basis of a journal written now. 0, or read_flash's code (9, -1).
[[nodiscard]] std::int32_t read_flash_basis(Session& session, FlashBasis& basis);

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
    const Digests* get(Session& session);

private:
    bool hashed_ = false;
    std::optional<Digests> digests_;
};

// Empty when every checked firmware sector (1-61) has on the flash one of
// the digests the journal was written with: the table it holds (`areas`)
// or the table the flash held (`basis`). Otherwise why it is not taken, as
// a clause for the operator.
std::string basis_mismatch(Session& session, const UserSectorBuffers& areas, const FlashBasis& basis, FlashDigestsNow& flash);

}  // namespace cv
