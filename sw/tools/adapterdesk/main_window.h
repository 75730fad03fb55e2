// CCorvelDlgApplicationDlg: the main window (template 102) with the adapter
// tree on the left and the three pages behind the tab control on the right.
#ifndef ADAPTERDESK_MAIN_WINDOW_H
#define ADAPTERDESK_MAIN_WINDOW_H

#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "desk_model.h"
#include "dialog.h"
#include "tab_ctrl.h"

class TabPageInfo;
class TabPageDiag;
class TabPageFlashUpdate;

class CCorvelDlgApplicationDlg : public Dialog, public DeskModel {
public:
    CCorvelDlgApplicationDlg();
    ~CCorvelDlgApplicationDlg() override;

    // Runs the window modally (the program's only window).
    INT_PTR Run();
    // Creates the window modelessly (tests drive it on their own thread).
    bool CreateModeless();

    // DeskModel
    HWND MainHwnd() const override { return Hwnd(); }
    const LibraryBinding& Library() const override { return library_; }
    const desk::AdapterTable& Adapters() const override { return adapters_; }
    const desk::FoundList& Found() const override { return found_; }
    const desk::BoardModel& Boards() const override { return boards_; }
    desk::Selection CurrentSelection() const override { return selection_; }
    std::wstring SelectedNodeText() const override;
    void SetSelectedPort(int32_t iPort) override { selection_.iPort = iPort; }
    TabPageDiag* DiagPage() const override { return diag_.get(); }

    // The presence check of the main window: does any adapter answer?
    bool PresenceCheck();

    ibTabCtrl& Tabs() { return tabs_; }
    TabPageInfo* InfoPage() const { return info_.get(); }
    TabPageFlashUpdate* FlashPage() const { return flash_.get(); }

protected:
    BOOL OnInit() override;
    bool OnCommand(int id, int notifyCode) override;
    bool OnNotify(int id, NMHDR* header, LRESULT& result) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void AddAboutMenuItem();
    void SetWindowIcons();
    void ScanAdapters();
    void FillTree();
    void CreatePages();
    void DeletePages();
    void OnSelectionChanged();
    void OnTabChanged();
    void ReselectCurrentNode();
    void CopySelectionToPages();
    void UpdateCurrentPage();
    void ClearCurrentPage();
    bool PaintIconic();
    void ReportFailure(const std::exception& failure);

    LibraryBinding library_;
    desk::AdapterTable adapters_{};
    desk::FoundList found_{};
    desk::BoardModel boards_;
    desk::Selection selection_;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
    HTREEITEM highlighted_ = nullptr;  // node drawn highlighted
    ibTabCtrl tabs_;
    std::unique_ptr<TabPageInfo> info_;
    std::unique_ptr<TabPageDiag> diag_;
    std::unique_ptr<TabPageFlashUpdate> flash_;
};

#endif
