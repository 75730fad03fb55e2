// Small helpers over the adapter tree's common control.
#ifndef ADAPTERDESK_TREE_VIEW_H
#define ADAPTERDESK_TREE_VIEW_H

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>

// Appends a text-only node under `parent` (TVI_ROOT for a board node) with
// `itemData`. A top-level node's text is cut to 49 characters.
HTREEITEM InsertTreeNode(HWND tree, HTREEITEM parent, const std::wstring& text, uint32_t itemData);
// Empty text for a null node.
std::wstring TreeNodeText(HWND tree, HTREEITEM node);
uint32_t TreeNodeData(HWND tree, HTREEITEM node);

#endif
