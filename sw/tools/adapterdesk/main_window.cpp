/*
 * Implements the main window and its tab control. At start-up the window loads adapterlib.dll and
 * runs the presence check. When an adapter answers, it scans the adapters into the board model and
 * the tree, then creates the three pages. A tree selection change decodes the selected node into a
 * selection, copies it into every page, refills the Information and Diagnostics pages and updates
 * the current one. A tab change reruns the presence check, then updates or clears the current
 * page. ibTabCtrl keeps one caption and one page window per tab and places the current page over
 * the tab control.
 */
#include "main_window.h"

#include "info_fill.h"
#include "library_exports.h"
#include "page_diag.h"
#include "page_flash.h"
#include "page_info.h"
#include "record_fields.h"
#include "resource.h"

namespace {

// The low four bits of a WM_SYSCOMMAND value are used by the system, so they are masked off before
// the comparison with the About command.
constexpr UINT kSysCommandMask = 0xFFF0;
constexpr int kAboutTextMax = 256;
constexpr int kInfoTab = 0;
constexpr int kDiagTab = 1;
constexpr int kFlashTab = 2;

// Tab captions and board node texts hold at most 49 characters.
constexpr std::size_t kCaptionBuffer = 50;
// Buffer size in characters for reading a node's text back; a longer text comes back cut to 511
// characters.
constexpr int kNodeTextMax = 512;

// Where a page lies over the tab control's window rectangle.
constexpr int kPageLeftInset = 3;
// For a tab control window of 400 by 300, the page goes to left + 3, top + 25 and is sized 393 by
// 270, leaving the tab row uncovered.
constexpr int kPageTopInset = 25;
constexpr int kPageWidthShrink = 7;
constexpr int kPageHeightShrink = 30;

}  // namespace

// ---- ibTabCtrl ------------------------------------------------------------------

void ibTabCtrl::AddPage(const std::wstring& sCaption, HWND hPage) {
    // The caption is cut to 49 characters. The captions and pages vectors grow together, so the
    // page of tab i is pages[i].
    captions.push_back(sCaption.substr(0, kCaptionBuffer - 1));
    pages.push_back(hPage);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(captions.back().c_str());
    // Inserted at the index of the caption just added, so tabs keep the order of the AddPage
    // calls.
    TabCtrl_InsertItem(hWnd, static_cast<int>(captions.size()) - 1, &item);
}

void ibTabCtrl::PlacePage(HWND hPage) const {
    RECT rect{};
    GetWindowRect(hWnd, &rect);
    const int iWidth = rect.right - rect.left;
    const int iHeight = rect.bottom - rect.top;
    SetWindowPos(hPage, HWND_BOTTOM, rect.left + kPageLeftInset, rect.top + kPageTopInset, iWidth - kPageWidthShrink,
                 iHeight - kPageHeightShrink, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void ibTabCtrl::ShowPage(int iTab) {
    // iCurrent is set even for an out-of-range tab, such as -1 when nothing is selected;
    // WindowMoved then does nothing.
    iCurrent = iTab;
    if (iTab < 0 || iTab >= PageCount()) return;
    TabCtrl_SetCurSel(hWnd, iTab);
    // The page of the previous tab would otherwise stay visible above the
    // new one (a page is placed at the bottom of the z-order) when the tab
    // changes without a click, for instance from the keyboard.
    HideAllPagesExcept(iTab);
    PlacePage(Page(iTab));
}

void ibTabCtrl::TabClicked() {
    iCurrent = SelectedTab();
    // Passing -1 hides every page, the selected one included. PlacePage then shows that page again
    // with SWP_SHOWWINDOW.
    HideAllPagesExcept(-1);
    if (iCurrent >= 0 && iCurrent < PageCount()) PlacePage(Page(iCurrent));
}

void ibTabCtrl::WindowMoved() const {
    if (iCurrent < 0 || iCurrent >= PageCount()) return;
    PlacePage(Page(iCurrent));
}

int ibTabCtrl::SelectedTab() const { return TabCtrl_GetCurSel(hWnd); }

void ibTabCtrl::HideAllPagesExcept(int iKeep) const {
    for (int iPage = 0; iPage < PageCount(); ++iPage) {
        if (iPage != iKeep) ShowWindow(Page(iPage), SW_HIDE);
    }
}

// ---- The main window ------------------------------------------------------------------

CCorvelDlgApplicationDlg::CCorvelDlgApplicationDlg() : exports(KeptLibraryExports(&hLibrary)) {}

CCorvelDlgApplicationDlg::~CCorvelDlgApplicationDlg() {
    // The pages are destroyed first. DeletePages is also reached from Exit and WM_CLOSE; resetting
    // an already empty pointer again does nothing.
    DeletePages();
    // Only the small icon is destroyed: it comes from LoadImageW, while the large one from
    // LoadIconW is a shared resource icon.
    if (hSmallIcon != nullptr) DestroyIcon(hSmallIcon);
}

INT_PTR CCorvelDlgApplicationDlg::Run() { return DoModal(IDD_CORVELDLGAPPLICATION_DIALOG, nullptr); }

bool CCorvelDlgApplicationDlg::CreateModeless() {
    if (!Create(IDD_CORVELDLGAPPLICATION_DIALOG, nullptr)) return false;
    ShowWindow(Hwnd(), SW_SHOW);
    return true;
}

std::wstring CCorvelDlgApplicationDlg::SelectedNodeText() const {
    return TreeNodeText(TreeView_GetSelection(Item(IDC_TREE_ADAPTERS)));
}

// ---- Initialisation ----------------------------------------------------

BOOL CCorvelDlgApplicationDlg::OnInit() {
    AddAboutMenuItem();
    SetWindowIcons();
    tabs.Attach(Item(IDC_TAB_PAGES));
    // The handle is stored only now, after the constructor built exports. The table reads hLibrary
    // through its address at each call, so it still sees this handle.
    hLibrary = LoadAdapterLibrary();
    // Without the library, both the presence check and the scan are skipped, and the window opens
    // with an empty tree.
    if (hLibrary == nullptr) {
        ShowMessage(Hwnd(), L"Could not load adapterlib.dll please verify the dll file or dll path");
    } else if (PresenceCheck()) {
        ScanAdapters();
    } else {
        ShowMessage(Hwnd(), L"No Corvel NIC found");
    }
    // Pages are created on every path and after the scan.
    CreatePages();
    return TRUE;
}

void CCorvelDlgApplicationDlg::AddAboutMenuItem() {
    HMENU hMenu = GetSystemMenu(Hwnd(), FALSE);
    if (hMenu == nullptr) return;
    wchar_t caText[kAboutTextMax] = {};
    // The separator and the item are added only when the About string loads with at least one
    // character, so no lone separator is left.
    if (LoadStringW(ResourceModule(), IDS_ABOUTBOX, caText, kAboutTextMax) <= 0) return;
    AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(hMenu, MF_STRING, IDM_ABOUTBOX, caText);
}

void CCorvelDlgApplicationDlg::SetWindowIcons() {
    hIcon = LoadIconW(ResourceModule(), MAKEINTRESOURCEW(IDI_MAINWINDOW));
    hSmallIcon = static_cast<HICON>(LoadImageW(ResourceModule(), MAKEINTRESOURCEW(IDI_MAINWINDOW), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageW(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hIcon));
    // When the small-size load fails, the large icon is used as the small icon too.
    SendMessageW(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hSmallIcon ? hSmallIcon : hIcon));
}

bool CCorvelDlgApplicationDlg::PresenceCheck() { return desk::presence_check(exports, LibraryFailureBoxes(Hwnd())); }

void CCorvelDlgApplicationDlg::ScanAdapters() {
    // The board model is emptied first, so no slot from an earlier scan remains.
    boards.clear();
    scan = desk::scan_adapters(exports, LibraryFailureBoxes(Hwnd()));
    // When no adapter is found, the model and the tree stay empty after the message.
    if (scan.found.count == 0) {
        ShowMessage(Hwnd(), L"(No Corvel Cards.)");
        return;
    }
    desk::fill_board_model(scan.found, boards);
    FillTree();
}

// ---- The tree -------------------------------------------------------------------

void CCorvelDlgApplicationDlg::FillTree() {
    const auto& slots = boards.slots();
    // Slots are walked in index order, so tree order follows slot order. Unused slots and ports
    // get no node.
    for (int iSlot = 0; iSlot < desk::kBoardSlots; ++iSlot) {
        if (!slots[iSlot].used) continue;
        const HTREEITEM hBoard = InsertTreeNode(TVI_ROOT, slots[iSlot].label, desk::board_item_data(boards, iSlot));
        for (int iPort = 0; iPort < desk::kPortsPerBoard; ++iPort) {
            const desk::PortSlot& port = slots[iSlot].ports[iPort];
            if (port.used) InsertTreeNode(hBoard, port.label, desk::port_item_data(boards, iSlot, iPort));
        }
    }
}

// Appends a text-only node under `hParent` (TVI_ROOT for a board node) with
// `uItemData`. A top-level node's text is cut to 49 characters.
HTREEITEM CCorvelDlgApplicationDlg::InsertTreeNode(HTREEITEM hParent, const std::string& sText,
                                                   std::uint32_t uItemData) {
    std::wstring sShown = desk::widen_bytes(sText);
    // Only top-level board nodes are cut, to the same 49 characters as tab captions; port labels
    // keep their full length.
    if (hParent == TVI_ROOT) sShown = sShown.substr(0, kCaptionBuffer - 1);
    TVINSERTSTRUCTW insert{};
    insert.hParent = hParent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    // The tree view copies the text during the insert, so pointing into the local sShown is
    // enough.
    insert.item.pszText = sShown.data();
    insert.item.lParam = static_cast<LPARAM>(uItemData);
    return TreeView_InsertItem(Item(IDC_TREE_ADAPTERS), &insert);
}

// Empty text for a null node.
std::wstring CCorvelDlgApplicationDlg::TreeNodeText(HTREEITEM hNode) const {
    if (hNode == nullptr) return {};
    wchar_t caText[kNodeTextMax] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = hNode;
    item.pszText = caText;
    item.cchTextMax = kNodeTextMax;
    TreeView_GetItem(Item(IDC_TREE_ADAPTERS), &item);
    return caText;
}

// Has no null check, unlike TreeNodeText. Its callers pass only nodes that were already checked
// for null. The lParam set by InsertTreeNode is cut back to 32 bits.
std::uint32_t CCorvelDlgApplicationDlg::TreeNodeData(HTREEITEM hNode) const {
    TVITEMW item{};
    item.mask = TVIF_PARAM;
    item.hItem = hNode;
    TreeView_GetItem(Item(IDC_TREE_ADAPTERS), &item);
    return static_cast<std::uint32_t>(item.lParam);
}

// ---- The pages ------------------------------------------------------------------

void CCorvelDlgApplicationDlg::CreatePages() {
    // The host holds pointers to these members, not copies, so the pages read the handle, the
    // table and the scan as they change. The pages are owned here and are reset in the destructor
    // before these members go.
    const PageHost host{Hwnd(), &hLibrary, &exports, &scan};
    pInfo = std::make_unique<TabPageInfo>(host);
    pInfo->Create(IDD_TAB_INFO, Hwnd());
    pDiag = std::make_unique<TabPageDiag>(host);
    pDiag->Create(IDD_TAB_DIAG, Hwnd());
    pFlash = std::make_unique<TabPageFlashUpdate>(host);
    pFlash->Create(IDD_TAB_FLASH, Hwnd());
    // The tabs are added in the order Information, Diagnostics, Flash Update, which is the order
    // of kInfoTab, kDiagTab and kFlashTab in UpdateCurrentPage and ClearCurrentPage.
    tabs.AddPage(L"Information", pInfo->Hwnd());
    tabs.AddPage(L"Diagnostics", pDiag->Hwnd());
    tabs.AddPage(L"Flash Update", pFlash->Hwnd());
    // Only selects the first tab. No page is placed until ShowPage runs, for instance on
    // WM_SHOWWINDOW.
    TabCtrl_SetCurSel(tabs.Hwnd(), kInfoTab);
}

void CCorvelDlgApplicationDlg::DeletePages() {
    pInfo.reset();
    pDiag.reset();
    pFlash.reset();
}

// False before CreatePages and after DeletePages. It guards the refresh, update and clear paths.
bool CCorvelDlgApplicationDlg::PagesExist() const { return pInfo && pDiag && pFlash; }

// ---- Selection and tabs ---------------------------------------------------

void CCorvelDlgApplicationDlg::OnSelectionChanged() {
    // The current tab's page is placed again on every selection change, before the tree is read.
    tabs.ShowPage(tabs.SelectedTab());
    const HWND hTree = Item(IDC_TREE_ADAPTERS);
    const HTREEITEM hNode = TreeView_GetSelection(hTree);
    if (hNode != nullptr) {
        const HTREEITEM hParent = TreeView_GetParent(hTree, hNode);
        // A top-level node has no parent and passes nullopt. A child node passes its parent's
        // packed value along with its own.
        const std::optional<std::uint32_t> uParentData =
            hParent != nullptr ? std::optional<std::uint32_t>(TreeNodeData(hParent)) : std::nullopt;
        selection =
            desk::selection_from_node(desk::narrow_bytes(TreeNodeText(hNode)), TreeNodeData(hNode), uParentData);
        // The highlight moves and the new selection reaches all three pages before RefreshPages
        // fills them.
        ReselectCurrentNode();
        CopySelectionToPages();
    }
    // Runs even when no node is selected. The pages are then refilled from the previous selection
    // with an empty node text.
    if (PagesExist()) RefreshPages();
}

// The Information fill, which hands the port number back to the main window
// and the cache texts to the Diagnostics page, the Diagnostics fill, then
// the update of the current page.
void CCorvelDlgApplicationDlg::RefreshPages() {
    // The port number the Information fill reports goes only into the main window's selection, not
    // into the copies already held by the pages.
    const desk::InfoFillOutcome outcome = pInfo->Fill(SelectedNodeText());
    if (outcome.port_number) selection.port = *outcome.port_number;
    // The cache texts are handed to the Diagnostics page before its own fill runs.
    if (outcome.cache_texts) pDiag->SetCacheTexts(*outcome.cache_texts);
    pDiag->Fill();
    UpdateCurrentPage();
}

void CCorvelDlgApplicationDlg::OnTabChanged() {
    // The presence check runs on every tab change. When no adapter answers, the highlight is left
    // as it is, and the new tab's page is cleared instead of updated.
    const bool bPresent = PresenceCheck();
    if (bPresent) ReselectCurrentNode();
    tabs.ShowPage(tabs.SelectedTab());
    if (bPresent) {
        UpdateCurrentPage();
    } else {
        ClearCurrentPage();
    }
}

void CCorvelDlgApplicationDlg::ReselectCurrentNode() {
    const HWND hTree = Item(IDC_TREE_ADAPTERS);
    const HTREEITEM hNode = TreeView_GetSelection(hTree);
    if (hNode == nullptr) return;
    TreeView_SelectItem(hTree, hNode);
    // Highlighted even while the tree has no focus.
    if (hHighlighted != nullptr && hHighlighted != hNode) {
        // Only one node carries the drop-highlight at a time. The earlier node is cleared before
        // the new one is set, and hHighlighted tracks the current one.
        TreeView_SetItemState(hTree, hHighlighted, 0, TVIS_DROPHILITED);
    }
    TreeView_SetItemState(hTree, hNode, TVIS_DROPHILITED, TVIS_DROPHILITED);
    hHighlighted = hNode;
}

void CCorvelDlgApplicationDlg::CopySelectionToPages() {
    // Each page gets its own copy. A null page is skipped, as happens before CreatePages or after
    // DeletePages.
    if (pInfo) pInfo->selection = selection;
    if (pDiag) pDiag->selection = selection;
    if (pFlash) pFlash->selection = selection;
}

void CCorvelDlgApplicationDlg::UpdateCurrentPage() {
    if (!PagesExist()) return;
    // Chooses by the tab control's selection, not by iCurrent. Any index outside 0-2, such as -1,
    // does nothing.
    switch (tabs.SelectedTab()) {
        case kInfoTab: pInfo->Update(); break;
        case kDiagTab: pDiag->Update(); break;
        case kFlashTab: pFlash->Update(); break;
        default: break;
    }
}

void CCorvelDlgApplicationDlg::ClearCurrentPage() {
    if (!PagesExist()) return;
    switch (tabs.SelectedTab()) {
        case kInfoTab: pInfo->Clear(); break;
        case kDiagTab: pDiag->Clear(); break;
        case kFlashTab: pFlash->Clear(); break;
        default: break;
    }
}

// ---- Events -----------------------------------------------------------------

bool CCorvelDlgApplicationDlg::OnCommand(int iId, int iNotifyCode) {
    if (iId == IDC_EXIT) {
        // The pages are destroyed before the dialog ends.
        DeletePages();
        EndDialog(IDCANCEL);
        return true;
    }
    // Enter, Escape and the close command (which arrives as IDCANCEL) end
    // the window, whether it runs modally or, under test, modelessly.
    if (iId == IDOK || iId == IDCANCEL) {
        EndDialog(iId);
        return true;
    }
    return Dialog::OnCommand(iId, iNotifyCode);
}

bool CCorvelDlgApplicationDlg::OnNotify(int iId, NMHDR* pHeader, LRESULT& /*iResult*/) {
    if (iId == IDC_TREE_ADAPTERS && pHeader->code == TVN_SELCHANGEDW) {
        OnSelectionChanged();
        return true;
    }
    if (iId == IDC_TAB_PAGES && pHeader->code == TCN_SELCHANGE) {
        OnTabChanged();
        return true;
    }
    if (iId == IDC_TAB_PAGES && pHeader->code == NM_CLICK) {
        tabs.TabClicked();
        return true;
    }
    // Every other notification is reported unhandled.
    return false;
}

bool CCorvelDlgApplicationDlg::PaintIconic() {
    PAINTSTRUCT paint{};
    HDC hDc = BeginPaint(Hwnd(), &paint);
    // The background is erased through WM_ICONERASEBKGND, then the icon is drawn centred. A
    // 32-pixel icon in a 36 by 36 client area lands at (2, 2), since (36 - 32 + 1) / 2 = 2.
    SendMessageW(Hwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(hDc), 0);
    RECT client{};
    GetClientRect(Hwnd(), &client);
    const int iX = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int iY = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(hDc, iX, iY, hIcon);
    EndPaint(Hwnd(), &paint);
    return true;
}

bool CCorvelDlgApplicationDlg::OnMessage(UINT uMessage, WPARAM wParam, LPARAM /*lParam*/, LRESULT& iResult) {
    switch (uMessage) {
        case WM_SYSCOMMAND:
            // Any other system command returns false and is left unhandled.
            if ((wParam & kSysCommandMask) != IDM_ABOUTBOX) return false;
            CAboutDlg().DoModal(IDD_ABOUTBOX, Hwnd());
            return true;
        case WM_SHOWWINDOW:
            tabs.ShowPage(tabs.SelectedTab());
            // Returns false after placing the page, so the message is still reported unhandled.
            return false;
        case WM_MOVE:
            tabs.WindowMoved();
            return false;
        case WM_PAINT:
            return IsIconic(Hwnd()) ? PaintIconic() : false;
        case WM_QUERYDRAGICON:
            // The large icon is returned as the image for dragging the minimised window.
            iResult = reinterpret_cast<LRESULT>(hIcon);
            return true;
        case WM_CLOSE:
            // The pages go first; returning false leaves the close itself unhandled here.
            DeletePages();
            return false;
        case WM_DESK_DISABLE_EXIT:
            // Exit stays disabled from this message until WM_DESK_FLASH_END enables it again. The
            // sender gets 1 as the result.
            EnableItem(IDC_EXIT, false);
            iResult = 1;
            return true;
        case WM_DESK_ACTIVATE:
            SetActiveWindow(Hwnd());
            iResult = 1;
            return true;
        case WM_DESK_FLASH_END:
            // The Flash page handles the end first, then Exit is enabled. Without a Flash page,
            // only Exit is enabled.
            if (pFlash) pFlash->OnFlashEnd();
            EnableItem(IDC_EXIT, true);
            iResult = 1;
            return true;
        default:
            return false;
    }
}
