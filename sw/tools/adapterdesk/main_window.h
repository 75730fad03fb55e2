// CCorvelDlgApplicationDlg: the main window (template 102) with the adapter
// tree on the left and the three pages behind the tab control on the right.
// It owns the library handle, the start-up scan's adapter table and found
// list, the board model, the tree and the pages, and copies the selection
// into each page whenever the tree selection changes. ibTabCtrl is its tab
// control; CAboutDlg the About box it opens from the system menu.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "adapter_scan.h"
#include "board_model.h"
#include "dialog.h"
#include "library_calls.h"
#include "page_host.h"

class TabPageInfo;
class TabPageDiag;
class TabPageFlashUpdate;

// The main window's tab control (control 1002) with one page window per
// tab, placed over the tab control's client area.
class ibTabCtrl {
public:
    void Attach(HWND hTabControl) { hWnd = hTabControl; }
    HWND Hwnd() const { return hWnd; }

    // Appends a text-only tab (caption cut to 49 characters) and its page.
    void AddPage(const std::wstring& sCaption, HWND hPage);
    // Moves `hPage` over the tab control, at the bottom of the z-order, shown.
    void PlacePage(HWND hPage) const;
    // Makes tab i current and selected and places its page.
    void ShowPage(int iTab);
    // The click notification: current = selected tab; hide all, place it.
    void TabClicked();
    // The main window moved: place the current page again.
    void WindowMoved() const;

    int CurrentIndex() const { return iCurrent; }
    int SelectedTab() const;
    int PageCount() const { return static_cast<int>(pages.size()); }
    HWND Page(int iTab) const { return pages.at(static_cast<std::size_t>(iTab)); }
    const std::vector<std::wstring>& Captions() const { return captions; }

private:
    void HideAllPagesExcept(int iKeep) const;

    HWND hWnd = nullptr;
    std::vector<std::wstring> captions;
    std::vector<HWND> pages;
    int iCurrent = -1;
};

// The About box (template 100).
class CAboutDlg : public Dialog {};

class CCorvelDlgApplicationDlg : public Dialog {
public:
    CCorvelDlgApplicationDlg();
    ~CCorvelDlgApplicationDlg() override;

    // Runs the window modally (the program's only window).
    INT_PTR Run();
    // Creates the window modelessly (tests drive it on their own thread).
    bool CreateModeless();

    // Whether the library loaded at start-up, its exports through the
    // handle kept, the scan's tables.
    bool LibraryLoaded() const { return hLibrary != nullptr; }
    const desk::LibraryExports& Exports() const { return exports; }
    const desk::ScanResult& Scan() const { return scan; }
    // The board, port and device the main window selected.
    desk::Selection CurrentSelection() const { return selection; }
    // The text of the selected tree node; empty when none is selected.
    std::wstring SelectedNodeText() const;

    // The presence check of the main window: does any adapter answer?
    bool PresenceCheck();

    ibTabCtrl& Tabs() { return tabs; }
    TabPageInfo* InfoPage() const { return pInfo.get(); }
    TabPageDiag* DiagPage() const { return pDiag.get(); }
    TabPageFlashUpdate* FlashPage() const { return pFlash.get(); }

protected:
    BOOL OnInit() override;
    bool OnCommand(int iId, int iNotifyCode) override;
    bool OnNotify(int iId, NMHDR* pHeader, LRESULT& iResult) override;
    bool OnMessage(UINT uMessage, WPARAM wParam, LPARAM lParam, LRESULT& iResult) override;

private:
    void AddAboutMenuItem();
    void SetWindowIcons();
    void ScanAdapters();
    void FillTree();
    HTREEITEM InsertTreeNode(HTREEITEM hParent, const std::string& sText, std::uint32_t uItemData);
    std::wstring TreeNodeText(HTREEITEM hNode) const;
    std::uint32_t TreeNodeData(HTREEITEM hNode) const;
    void CreatePages();
    void DeletePages();
    bool PagesExist() const;
    void OnSelectionChanged();
    void RefreshPages();
    void OnTabChanged();
    void ReselectCurrentNode();
    void CopySelectionToPages();
    void UpdateCurrentPage();
    void ClearCurrentPage();
    bool PaintIconic();

    HMODULE hLibrary = nullptr;
    desk::LibraryExports exports;  // through hLibrary
    desk::ScanResult scan;         // the adapter table and the found list
    desk::BoardModel boards;
    desk::Selection selection;
    HICON hIcon = nullptr;
    HICON hSmallIcon = nullptr;
    HTREEITEM hHighlighted = nullptr;  // node drawn highlighted
    ibTabCtrl tabs;
    std::unique_ptr<TabPageInfo> pInfo;
    std::unique_ptr<TabPageDiag> pDiag;
    std::unique_ptr<TabPageFlashUpdate> pFlash;
};
