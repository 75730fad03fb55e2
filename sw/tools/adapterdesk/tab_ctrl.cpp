#include "tab_ctrl.h"

#include <commctrl.h>

namespace {
constexpr std::size_t kCaptionBuffer = 50;  // captions hold at most 49 characters
constexpr int kPageLeftInset = 3;
constexpr int kPageTopInset = 25;
constexpr int kPageWidthShrink = 7;
constexpr int kPageHeightShrink = 30;
}  // namespace

void ibTabCtrl::AddPage(const std::wstring& caption, HWND page) {
    captions_.push_back(caption.substr(0, kCaptionBuffer - 1));
    pages_.push_back(page);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(captions_.back().c_str());
    TabCtrl_InsertItem(hwnd_, static_cast<int>(captions_.size()) - 1, &item);
}

void ibTabCtrl::PlacePage(HWND page) const {
    RECT rect{};
    GetWindowRect(hwnd_, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    SetWindowPos(page, HWND_BOTTOM, rect.left + kPageLeftInset, rect.top + kPageTopInset,
                 width - kPageWidthShrink, height - kPageHeightShrink, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void ibTabCtrl::ShowPage(int i) {
    current_ = i;
    if (i < 0 || i >= PageCount()) return;
    TabCtrl_SetCurSel(hwnd_, i);
    // The page of the previous tab would otherwise stay visible above the
    // new one (a page is placed at the bottom of the z-order) when the tab
    // changes without a click, for instance from the keyboard.
    HideAllPagesExcept(i);
    PlacePage(Page(i));
}

void ibTabCtrl::TabClicked() {
    current_ = SelectedTab();
    HideAllPagesExcept(-1);
    if (current_ >= 0 && current_ < PageCount()) PlacePage(Page(current_));
}

void ibTabCtrl::WindowMoved() const {
    if (current_ < 0 || current_ >= PageCount()) return;
    PlacePage(Page(current_));
}

int ibTabCtrl::SelectedTab() const { return TabCtrl_GetCurSel(hwnd_); }

void ibTabCtrl::HideAllPagesExcept(int keep) const {
    for (int p = 0; p < PageCount(); ++p) {
        if (p != keep) ShowWindow(Page(p), SW_HIDE);
    }
}
