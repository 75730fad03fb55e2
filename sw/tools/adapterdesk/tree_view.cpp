/*
 * Inserts nodes that carry a 32-bit value in lParam and reads a node's text or value back through
 * TreeView_GetItem, so what InsertTreeNode stores is what TreeNodeData returns.
 */
#include "tree_view.h"

namespace {
constexpr std::size_t kBoardTextBuffer = 50;  // board node texts hold at most 49 characters
constexpr int kNodeTextMax = 512;
}  // namespace

HTREEITEM InsertTreeNode(HWND tree, HTREEITEM parent, const std::wstring& text, uint32_t itemData) {
    // The local copy also gives pszText a writable buffer that lives until the insert returns.
    std::wstring shown = parent == TVI_ROOT ? text.substr(0, kBoardTextBuffer - 1) : text;
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = shown.data();
    insert.item.lParam = static_cast<LPARAM>(itemData);
    return TreeView_InsertItem(tree, &insert);
}

std::wstring TreeNodeText(HWND tree, HTREEITEM node) {
    if (node == nullptr) return {};
    wchar_t buffer[kNodeTextMax] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = node;
    item.pszText = buffer;
    item.cchTextMax = kNodeTextMax;
    TreeView_GetItem(tree, &item);
    // A node text longer than 511 characters comes back cut, since the control fills at most 512
    // characters including the terminator.
    return buffer;
}

uint32_t TreeNodeData(HWND tree, HTREEITEM node) {
    TVITEMW item{};
    item.mask = TVIF_PARAM;
    item.hItem = node;
    TreeView_GetItem(tree, &item);
    return static_cast<uint32_t>(item.lParam);
}
