/*
 * Packs a position and an adapter index into the 32-bit value of a tree node, reads them back, and
 * builds the values of board and port nodes from the board model.
 */
#include "item_data.h"

namespace desk {

namespace {
constexpr uint32_t kLowMask = 0xFFFF;
constexpr int kHighShift = 16;
}  // namespace

uint32_t EncodeItemData(int position, int32_t adapterIndex) {
    // Both halves are masked to 16 bits, so position 70000 is stored as 4464 and adapter index -1
    // as 0xFFFF.
    return (static_cast<uint32_t>(position) & kLowMask) |
           ((static_cast<uint32_t>(adapterIndex) & kLowMask) << kHighShift);
}

int ItemPosition(uint32_t itemData) { return static_cast<int>(itemData & kLowMask); }

int32_t ItemAdapterIndex(uint32_t itemData) { return static_cast<int32_t>(itemData) >> kHighShift; }

uint32_t BoardItemData(const BoardModel& model, int slot) {
    const PortSlot& first = model.Slots()[slot].ports[0];
    return EncodeItemData(slot, first.used ? first.adapterIndex : kNoAdapter);
}

uint32_t PortItemData(const BoardModel& model, int slot, int port) {
    return EncodeItemData(port, model.Slots()[slot].ports[port].adapterIndex);
}

}  // namespace desk
