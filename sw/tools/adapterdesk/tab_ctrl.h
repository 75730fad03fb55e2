// ibTabCtrl: the main window's tab control (control 1002) with one page
// window per tab, placed over the tab control's client area.
#ifndef ADAPTERDESK_TAB_CTRL_H
#define ADAPTERDESK_TAB_CTRL_H

#include <windows.h>

#include <string>
#include <vector>

class ibTabCtrl {
public:
    void Attach(HWND tabControl) { hwnd_ = tabControl; }
    HWND Hwnd() const { return hwnd_; }

    // Appends a text-only tab (caption cut to 49 characters) and its page.
    void AddPage(const std::wstring& caption, HWND page);
    // Moves `page` over the tab control, at the bottom of the z-order, shown.
    void PlacePage(HWND page) const;
    // Makes tab i current and selected and places its page.
    void ShowPage(int i);
    // The click notification: current = selected tab; hide all, place it.
    void TabClicked();
    // The main window moved: place the current page again.
    void WindowMoved() const;

    int CurrentIndex() const { return current_; }
    int SelectedTab() const;
    int PageCount() const { return static_cast<int>(pages_.size()); }
    HWND Page(int i) const { return pages_.at(static_cast<std::size_t>(i)); }
    const std::vector<std::wstring>& Captions() const { return captions_; }

private:
    void HideAllPagesExcept(int keep) const;

    HWND hwnd_ = nullptr;
    std::vector<std::wstring> captions_;
    std::vector<HWND> pages_;
    int current_ = -1;
};

#endif
