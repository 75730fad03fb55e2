/*
 * Checks a board's flash image against the identity that board should hold, and against every
 * other board's. Each port's MAC slot stores the address's bytes in reverse order, and the helpers
 * compare and write slots in that form. identity_problem builds an expected identity that accepts,
 * per port, either the board's old address or the one set-mac gives it, then lets identity_damage
 * list the differences. identity_moved runs the same comparison of each board's flash against
 * every other board's old and new identity. Every public check requires a flash of exactly
 * kFlashSize bytes before identity_in reads it.
 */
#include "board_verdict.h"

#include "flash_layout.h"
#include "sim_digest.h"

namespace cv::reliability {
namespace {

// Slots sit kMacSlotSize bytes apart but only kMacBytes of each are compared or written, so the
// last two bytes of a slot are never looked at; port 1's byte 0 is mac_slots[8] and holds
// mac.bytes[5].
constexpr std::uint32_t kMacSlotSize = 8;
constexpr std::uint32_t kMacBytes = 6;

// A slot holds the address's bytes last first.
std::uint8_t stored_byte(const cvsim::MacAddress& mac, std::uint32_t i) { return mac.bytes[kMacBytes - 1 - i]; }

// `port` is not range-checked: the caller must pass a port whose slot lies inside mac_slots.
bool slot_equals(const BoardIdentity& identity, int port, const cvsim::MacAddress& mac) {
    for (std::uint32_t i = 0; i < kMacBytes; ++i)
        if (identity.mac_slots[kMacSlotSize * std::uint32_t(port) + i] != stored_byte(mac, i)) return false;
    return true;
}

// The board's identity with set-mac's addresses in its port slots.
BoardIdentity with_new_macs(const BoardUnderTest& board) {
    // Ports beyond new_macs.size() keep the board's original slot contents.
    BoardIdentity identity = board.identity;
    for (std::size_t p = 0; p < board.new_macs.size(); ++p)
        for (std::uint32_t i = 0; i < kMacBytes; ++i)
            identity.mac_slots[kMacSlotSize * p + i] = stored_byte(board.new_macs[p], i);
    return identity;
}

}  // namespace

bool flash_verifies(const Flash& flash) {
    return flash.size() == kFlashSize && cvsim::verify_digest_table(flash.data()) == 0;
}

bool slot_holds(const Flash& flash, int port, const cvsim::MacAddress& mac) {
    return flash.size() == kFlashSize && slot_equals(identity_in(flash.data(), 0), port, mac);
}

namespace {

// The board's identity with, in each port slot, whichever of its two
// addresses `now` holds there.
BoardIdentity expected_identity(const BoardIdentity& now, const BoardUnderTest& board) {
    // A port that holds neither address, or only part of the new one, keeps the old address here,
    // so identity_damage reports it against the old one.
    BoardIdentity expected = board.identity;
    for (std::size_t p = 0; p < board.new_macs.size(); ++p)
        if (slot_equals(now, int(p), board.new_macs[p]))
            for (std::uint32_t i = 0; i < kMacBytes; ++i)
                expected.mac_slots[kMacSlotSize * p + i] = stored_byte(board.new_macs[p], i);
    return expected;
}

}  // namespace

std::string identity_problem(const Flash& flash, const BoardUnderTest& board) {
    // The size check comes first because identity_in reads the image at offset 0 and needs a whole
    // flash.
    if (flash.size() != kFlashSize) return "not a whole flash (" + std::to_string(flash.size()) + " bytes)";
    const BoardIdentity now = identity_in(flash.data(), 0);
    return reliability::identity_damage(expected_identity(now, board), now);
}

std::string identity_moved(const std::vector<Flash>& flashes, const std::vector<BoardUnderTest>& boards) {
    std::string moved;
    for (std::size_t b = 0; b < boards.size(); ++b) {
        // A flash of the wrong size is skipped, not reported; `flashes` must have at least
        // boards.size() entries.
        if (flashes[b].size() != kFlashSize) continue;
        const BoardIdentity now = identity_in(flashes[b].data(), 0);
        for (std::size_t o = 0; o < boards.size(); ++o) {
            if (o == b) continue;
            const BoardIdentity own = expected_identity(now, boards[b]);
            std::string taken = identity_taken_from(now, own, boards[o].identity);
            const std::string taken_new = identity_taken_from(now, own, with_new_macs(boards[o]));
            // The other board's original identity is tried first, and its set-mac identity only
            // when that finds nothing, so each pair of boards yields at most one description.
            if (taken.empty()) taken = taken_new;
            if (taken.empty()) continue;
            moved += (moved.empty() ? "" : "; ") + ("board " + std::to_string(b) + " carries board " +
                                                    std::to_string(o) + "'s " + taken);
        }
    }
    return moved;
}

}  // namespace cv::reliability
