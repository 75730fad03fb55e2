// The whole flash of a board as one copy in memory (4 MiB, byte n = flash
// byte n), and the comparison of the areas that make a board itself
// between two such copies: serial number, MAC slots, VPD, reserved area
// and the board type of the board-information record.
#pragma once

#include <cstdint>
#include <vector>

namespace cv {

struct Session;

using FlashBytes = std::vector<std::uint8_t>;

// Reads the flash of the current device under the flash lock (and the
// board claim, read_flash's rule). 0, or the read's code (9 or -1), or 20
// when memory runs out.
[[nodiscard]] std::int32_t read_whole_flash(Session& session, FlashBytes& flash);

// Which identity areas differ between two 4 MiB copies.
struct IdentityComparison {
    bool serial_differs = false;
    bool macs_differ = false;  // any MAC slot but the excepted one
    bool reserved_differs = false;
    bool vpd_differs = false;
    bool board_type_differs = false;
    friend bool operator==(const IdentityComparison&, const IdentityComparison&) = default;
};

inline constexpr int kNoExceptedMacSlot = -1;

// Compares the identity areas of `a` and `b`. The MAC slot
// `excepted_mac_slot` (a port whose address is meant to change) is left
// out of the MAC comparison; kNoExceptedMacSlot compares every slot.
IdentityComparison compare_identity(const std::uint8_t* a, const std::uint8_t* b,
                                    int excepted_mac_slot = kNoExceptedMacSlot);

}  // namespace cv
