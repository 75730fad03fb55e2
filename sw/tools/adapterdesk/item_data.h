// The 32-bit value stored with every tree node: a 16-bit position in the
// low half (board slot or port position) and a signed 16-bit adapter index
// in the high half (0xFFFF reads back as -1). Window-free.
#ifndef ADAPTERDESK_ITEM_DATA_H
#define ADAPTERDESK_ITEM_DATA_H

#include <cstdint>

#include "board_model.h"

namespace desk {

uint32_t EncodeItemData(int position, int32_t adapterIndex);
// Low half as an unsigned number.
int ItemPosition(uint32_t itemData);
// High half as a signed number (arithmetic shift right by 16).
int32_t ItemAdapterIndex(uint32_t itemData);

// Board node of slot s: (s, adapter index of port 0 or -1 when unused).
uint32_t BoardItemData(const BoardModel& model, int slot);
// Port node for port q of slot s: (q, the port's adapter index).
uint32_t PortItemData(const BoardModel& model, int slot, int port);

}  // namespace desk

#endif
