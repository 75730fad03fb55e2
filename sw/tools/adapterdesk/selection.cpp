/*
 * Turns a selected tree node's text and item data into board, port and adapter indexes.
 */
#include "selection.h"

#include "item_data.h"

namespace desk {

namespace {
constexpr const char* kBoardMarker = "Board";
}

Selection SelectionFromNode(const std::string& nodeText, uint32_t itemData,
                            std::optional<uint32_t> parentItemData) {
    Selection s;
    s.iDevice = ItemAdapterIndex(itemData);
    if (nodeText.find(kBoardMarker) != std::string::npos) {
        s.iBoard = ItemPosition(itemData);
        s.iPort = -1;
    } else {
        // A port node without a parent takes its own position as its board slot too.
        s.iBoard = ItemPosition(parentItemData.value_or(itemData));
        s.iPort = ItemPosition(itemData);
    }
    return s;
}

}  // namespace desk
