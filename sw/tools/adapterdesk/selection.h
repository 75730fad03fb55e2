// Selection values of the desktop tool, computed from the selected tree
// node. Window-free.
#ifndef ADAPTERDESK_SELECTION_H
#define ADAPTERDESK_SELECTION_H

#include <cstdint>
#include <optional>
#include <string>

namespace desk {

struct Selection {
    int32_t iBoard = -1;   // board slot
    int32_t iPort = -1;    // port position within the board; -1 for a board node
    int32_t iDevice = -1;  // adapter index passed to the exports
};

// A node whose text contains "Board" is a board node; every other node is a
// port node whose board slot comes from its parent (or from itself when it
// has no parent).
Selection SelectionFromNode(const std::string& nodeText, uint32_t itemData,
                            std::optional<uint32_t> parentItemData);

}  // namespace desk

#endif
