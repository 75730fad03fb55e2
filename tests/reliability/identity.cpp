/*
 * Extracts a board's identity (serial number, MAC slots, reserved area) from a window of flash
 * bytes and compares two identities. identity_in copies the three regions into a BoardIdentity.
 * identity_damage reports where an identity changed. identity_taken_from reports which of another
 * board's regions or addresses a board now carries in place of its own. Both comparisons build
 * comma-separated text through add, and empty text means no difference.
 */
#include "identity.h"

#include <algorithm>
#include <set>

#include "flash_layout.h"

namespace cv::reliability {
namespace {

constexpr std::uint32_t kMacSlotsOffset = 0x418;
constexpr std::uint32_t kMacSlotsSize = 0x400;
constexpr std::uint32_t kMacSlotSize = 8;
// This gives 128 slots of 8 bytes; only the first kMacBytes of each slot are compared as the
// address.
constexpr std::uint32_t kMacSlotCount = kMacSlotsSize / kMacSlotSize;
constexpr std::uint32_t kMacBytes = 6;
constexpr std::uint32_t kSerialOffset = 0x81C;
constexpr std::uint32_t kSerialSize = 32;

std::vector<std::uint8_t> slice(const std::uint8_t* bytes, std::uint32_t base, std::uint32_t address,
                                std::uint32_t size) {
    // address must not be below base, and address..address+size must lie inside bytes; nothing
    // here checks either.
    const std::uint8_t* from = bytes + (address - base);
    return std::vector<std::uint8_t>(from, from + size);
}

std::vector<std::uint8_t> mac_in_slot(const std::vector<std::uint8_t>& slots, std::uint32_t slot) {
    const auto first = slots.begin() + std::ptrdiff_t(slot * kMacSlotSize);
    return std::vector<std::uint8_t>(first, first + kMacBytes);
}

bool erased(const std::vector<std::uint8_t>& bytes) {
    // A slot of all 0xFF bytes is taken to be unwritten.
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

void add(std::string& list, const std::string& item) {
    if (!list.empty()) list += ", ";
    list += item;
}

}  // namespace

BoardIdentity identity_in(const std::uint8_t* bytes, std::uint32_t base) {
    return {slice(bytes, base, kUserAreaAddress + kSerialOffset, kSerialSize),
            slice(bytes, base, kUserAreaAddress + kMacSlotsOffset, kMacSlotsSize),
            slice(bytes, base, kReservedAddress, kReservedSize)};
}

std::string identity_damage(const BoardIdentity& was, const BoardIdentity& is) {
    std::string damage;
    auto compare = [&](const char* name, const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        // mismatch walks a, so b must be at least as long. The reported number is the first
        // differing byte, e.g. a change first at byte 8 of the MAC slots lies in slot 1.
        const auto at = std::mismatch(a.begin(), a.end(), b.begin());
        if (at.first != a.end()) add(damage, std::string(name) + " from byte " + std::to_string(at.first - a.begin()));
    };
    compare("serial number", was.serial, is.serial);
    compare("MAC slots", was.mac_slots, is.mac_slots);
    compare("reserved area", was.reserved, is.reserved);
    return damage;
}

std::string identity_taken_from(const BoardIdentity& now, const BoardIdentity& own, const BoardIdentity& theirs) {
    std::string taken;
    // A region counts as taken only when it differs from the board's own and equals the other
    // board's, so plain damage is not reported here.
    if (now.serial != own.serial && now.serial == theirs.serial) add(taken, "serial number");
    if (now.reserved != own.reserved && now.reserved == theirs.reserved) add(taken, "reserved area");
    // Any of their addresses in a slot of ours that held something else.
    std::set<std::vector<std::uint8_t>> their_macs;
    // The other board's erased slots are left out, so an erased slot on this board never matches
    // them.
    for (std::uint32_t slot = 0; slot < kMacSlotCount; ++slot)
        if (std::vector<std::uint8_t> mac = mac_in_slot(theirs.mac_slots, slot); !erased(mac)) their_macs.insert(mac);
    for (std::uint32_t slot = 0; slot < kMacSlotCount; ++slot) {
        const std::vector<std::uint8_t> mac = mac_in_slot(now.mac_slots, slot);
        // Their address may sit in any of our slots, not only at the same index. A slot unchanged
        // from our own is never reported, even when both boards hold that address.
        if (mac != mac_in_slot(own.mac_slots, slot) && their_macs.contains(mac))
            add(taken, "MAC slot " + std::to_string(slot));
    }
    return taken;
}

}  // namespace cv::reliability
