#include "main_window.h"

#include <commctrl.h>

#include "about_dlg.h"
#include "adapter_scan.h"
#include "desk_messages.h"
#include "item_data.h"
#include "lib_scan_exports.h"
#include "message_box.h"
#include "page_diag.h"
#include "page_flash.h"
#include "page_info.h"
#include "resource.h"
#include "selection.h"
#include "text_convert.h"
#include "tree_view.h"

namespace {

constexpr UINT kSysCommandMask = 0xFFF0;
constexpr int kAboutTextMax = 256;
constexpr int kInfoTab = 0;
constexpr int kDiagTab = 1;
constexpr int kFlashTab = 2;

}  // namespace

CCorvelDlgApplicationDlg::CCorvelDlgApplicationDlg() = default;

CCorvelDlgApplicationDlg::~CCorvelDlgApplicationDlg() {
    DeletePages();
    if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
}

INT_PTR CCorvelDlgApplicationDlg::Run() { return DoModal(IDD_CORVELDLGAPPLICATION_DIALOG, nullptr); }

bool CCorvelDlgApplicationDlg::CreateModeless() {
    if (!Create(IDD_CORVELDLGAPPLICATION_DIALOG, nullptr)) return false;
    ShowWindow(Hwnd(), SW_SHOW);
    return true;
}

std::wstring CCorvelDlgApplicationDlg::SelectedNodeText() const {
    const HWND tree = Item(IDC_TREE_ADAPTERS);
    return TreeNodeText(tree, TreeView_GetSelection(tree));
}

// ---- Initialisation ----------------------------------------------------

BOOL CCorvelDlgApplicationDlg::OnInit() {
    AddAboutMenuItem();
    SetWindowIcons();
    tabs_.Attach(Item(IDC_TAB_PAGES));
    library_ = LibraryBinding::LoadByName();
    if (!library_.Loaded()) {
        ShowMessage(Hwnd(), L"Could not load adapterlib.dll please verify the dll file or dll path");
    } else if (PresenceCheck()) {
        ScanAdapters();
    } else {
        ShowMessage(Hwnd(), L"No Corvel NIC found");
    }
    CreatePages();
    return TRUE;
}

void CCorvelDlgApplicationDlg::AddAboutMenuItem() {
    HMENU menu = GetSystemMenu(Hwnd(), FALSE);
    if (menu == nullptr) return;
    wchar_t text[kAboutTextMax] = {};
    if (LoadStringW(ResourceModule(), IDS_ABOUTBOX, text, kAboutTextMax) <= 0) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, text);
}

void CCorvelDlgApplicationDlg::SetWindowIcons() {
    icon_ = LoadIconW(ResourceModule(), MAKEINTRESOURCEW(IDI_MAINWINDOW));
    smallIcon_ = static_cast<HICON>(LoadImageW(ResourceModule(), MAKEINTRESOURCEW(IDI_MAINWINDOW), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageW(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_ ? smallIcon_ : icon_));
}

void CCorvelDlgApplicationDlg::ReportFailure(const std::exception& failure) { ReportLibraryFailure(Hwnd(), failure); }

bool CCorvelDlgApplicationDlg::PresenceCheck() {
    LibraryScanExports exports(library_);
    return desk::PresenceCheck(exports, [this](const std::exception& e) { ReportFailure(e); });
}

void CCorvelDlgApplicationDlg::ScanAdapters() {
    boards_.Empty();
    LibraryScanExports exports(library_);
    desk::ScanResult scan = desk::AdapterScan(exports, [this](const std::exception& e) { ReportFailure(e); });
    adapters_ = scan.table;
    found_ = scan.found;
    if (found_.count == 0) {
        ShowMessage(Hwnd(), L"(No Corvel Cards.)");
        return;
    }
    desk::FillBoardModel(found_, boards_);
    FillTree();
}

void CCorvelDlgApplicationDlg::FillTree() {
    const HWND tree = Item(IDC_TREE_ADAPTERS);
    const auto& slots = boards_.Slots();
    for (int s = 0; s < desk::kBoardSlots; ++s) {
        if (!slots[s].used) continue;
        HTREEITEM board = InsertTreeNode(tree, TVI_ROOT, WidenBytes(slots[s].label), desk::BoardItemData(boards_, s));
        for (int q = 0; q < desk::kPortsPerBoard; ++q) {
            if (!slots[s].ports[q].used) continue;
            InsertTreeNode(tree, board, WidenBytes(slots[s].ports[q].label), desk::PortItemData(boards_, s, q));
        }
    }
}

void CCorvelDlgApplicationDlg::CreatePages() {
    info_ = std::make_unique<TabPageInfo>(*this);
    info_->Create(IDD_TAB_INFO, Hwnd());
    diag_ = std::make_unique<TabPageDiag>(*this);
    diag_->Create(IDD_TAB_DIAG, Hwnd());
    flash_ = std::make_unique<TabPageFlashUpdate>(*this);
    flash_->Create(IDD_TAB_FLASH, Hwnd());
    tabs_.AddPage(L"Information", info_->Hwnd());
    tabs_.AddPage(L"Diagnostics", diag_->Hwnd());
    tabs_.AddPage(L"Flash Update", flash_->Hwnd());
    TabCtrl_SetCurSel(tabs_.Hwnd(), kInfoTab);
}

void CCorvelDlgApplicationDlg::DeletePages() {
    info_.reset();
    diag_.reset();
    flash_.reset();
}

// ---- Selection and tabs ---------------------------------------------------

void CCorvelDlgApplicationDlg::OnSelectionChanged() {
    tabs_.ShowPage(tabs_.SelectedTab());
    const HWND tree = Item(IDC_TREE_ADAPTERS);
    const HTREEITEM node = TreeView_GetSelection(tree);
    if (node != nullptr) {
        const HTREEITEM parent = TreeView_GetParent(tree, node);
        const std::optional<uint32_t> parentData =
            parent != nullptr ? std::optional<uint32_t>(TreeNodeData(tree, parent)) : std::nullopt;
        selection_ = desk::SelectionFromNode(NarrowBytes(TreeNodeText(tree, node)), TreeNodeData(tree, node),
                                             parentData);
        ReselectCurrentNode();
        CopySelectionToPages();
    }
    if (!info_ || !diag_ || !flash_) return;
    info_->Fill();
    diag_->Fill();
    UpdateCurrentPage();
}

void CCorvelDlgApplicationDlg::OnTabChanged() {
    const bool present = PresenceCheck();
    if (present) ReselectCurrentNode();
    tabs_.ShowPage(tabs_.SelectedTab());
    if (present) {
        UpdateCurrentPage();
    } else {
        ClearCurrentPage();
    }
}

void CCorvelDlgApplicationDlg::ReselectCurrentNode() {
    const HWND tree = Item(IDC_TREE_ADAPTERS);
    const HTREEITEM node = TreeView_GetSelection(tree);
    if (node == nullptr) return;
    TreeView_SelectItem(tree, node);
    // Highlighted even while the tree has no focus.
    if (highlighted_ != nullptr && highlighted_ != node) TreeView_SetItemState(tree, highlighted_, 0, TVIS_DROPHILITED);
    TreeView_SetItemState(tree, node, TVIS_DROPHILITED, TVIS_DROPHILITED);
    highlighted_ = node;
}

void CCorvelDlgApplicationDlg::CopySelectionToPages() {
    auto copy = [this](auto& page) {
        if (!page) return;
        page->iBoard = selection_.iBoard;
        page->iPort = selection_.iPort;
        page->iDevice = selection_.iDevice;
    };
    copy(info_);
    copy(diag_);
    copy(flash_);
}

void CCorvelDlgApplicationDlg::UpdateCurrentPage() {
    if (!info_ || !diag_ || !flash_) return;
    switch (tabs_.SelectedTab()) {
        case kInfoTab: info_->Update(); break;
        case kDiagTab: diag_->Update(); break;
        case kFlashTab: flash_->Update(); break;
        default: break;
    }
}

void CCorvelDlgApplicationDlg::ClearCurrentPage() {
    if (!info_ || !diag_ || !flash_) return;
    switch (tabs_.SelectedTab()) {
        case kInfoTab: info_->Clear(); break;
        case kDiagTab: diag_->Clear(); break;
        case kFlashTab: flash_->Clear(); break;
        default: break;
    }
}

// ---- Events -----------------------------------------------------------------

bool CCorvelDlgApplicationDlg::OnCommand(int id, int notifyCode) {
    if (id == IDC_EXIT) {
        DeletePages();
        EndDialog(IDCANCEL);
        return true;
    }
    // Enter, Escape and the close command (which arrives as IDCANCEL) end
    // the window, whether it runs modally or, under test, modelessly.
    if (id == IDOK || id == IDCANCEL) {
        EndDialog(id);
        return true;
    }
    return Dialog::OnCommand(id, notifyCode);
}

bool CCorvelDlgApplicationDlg::OnNotify(int id, NMHDR* header, LRESULT& /*result*/) {
    if (id == IDC_TREE_ADAPTERS && header->code == TVN_SELCHANGEDW) {
        OnSelectionChanged();
        return true;
    }
    if (id == IDC_TAB_PAGES && header->code == TCN_SELCHANGE) {
        OnTabChanged();
        return true;
    }
    if (id == IDC_TAB_PAGES && header->code == NM_CLICK) {
        tabs_.TabClicked();
        return true;
    }
    return false;
}

bool CCorvelDlgApplicationDlg::PaintIconic() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(Hwnd(), &paint);
    SendMessageW(Hwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client{};
    GetClientRect(Hwnd(), &client);
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon_);
    EndPaint(Hwnd(), &paint);
    return true;
}

bool CCorvelDlgApplicationDlg::OnMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/, LRESULT& result) {
    switch (message) {
        case WM_SYSCOMMAND:
            if ((wParam & kSysCommandMask) != IDM_ABOUTBOX) return false;
            CAboutDlg().DoModal(IDD_ABOUTBOX, Hwnd());
            return true;
        case WM_SHOWWINDOW:
            tabs_.ShowPage(tabs_.SelectedTab());
            return false;
        case WM_MOVE:
            tabs_.WindowMoved();
            return false;
        case WM_PAINT:
            return IsIconic(Hwnd()) ? PaintIconic() : false;
        case WM_QUERYDRAGICON:
            result = reinterpret_cast<LRESULT>(icon_);
            return true;
        case WM_CLOSE:
            DeletePages();
            return false;
        case WM_DESK_DISABLE_EXIT:
            EnableItem(IDC_EXIT, false);
            result = 1;
            return true;
        case WM_DESK_ACTIVATE:
            SetActiveWindow(Hwnd());
            result = 1;
            return true;
        case WM_DESK_FLASH_END:
            if (flash_) flash_->OnFlashEnd();
            EnableItem(IDC_EXIT, true);
            result = 1;
            return true;
        default:
            return false;
    }
}
