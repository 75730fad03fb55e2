/*
 * Wraps a Win32 dialog in a C++ object. DoModal or Create passes the object through the creation
 * parameter. DialogProc stores it in DWLP_USER on WM_INITDIALOG and routes later messages to the
 * virtual OnCommand, OnNotify, OnTimer and OnMessage hooks. It clears that link on WM_NCDESTROY.
 * Dispatch turns each hook's handled flag and result into the dialog procedure's answer. Message
 * boxes go through an optional process-wide sink, used instead of MessageBoxW when it is set, and
 * are captioned with the executable's name.
 */
#include "dialog.h"

#include <atomic>
#include <vector>

namespace {

constexpr DWORD kModulePathMax = 1024;
// This pointer is read and written atomically. A null value means ShowMessage falls back to
// MessageBoxW.
std::atomic<const MessageSink*> g_pSink{nullptr};

// Messages whose answer is the dialog procedure's own return value rather
// than DWLP_MSGRESULT.
bool AnswersDirectly(UINT uMessage) {
    return uMessage == WM_QUERYDRAGICON || uMessage == WM_CTLCOLORDLG || uMessage == WM_CTLCOLORSTATIC ||
           uMessage == WM_CTLCOLORBTN || uMessage == WM_CTLCOLOREDIT || uMessage == WM_CTLCOLORLISTBOX ||
           uMessage == WM_CTLCOLORSCROLLBAR || uMessage == WM_COMPAREITEM || uMessage == WM_VKEYTOITEM ||
           uMessage == WM_CHARTOITEM;
}

}  // namespace

// ---- The dialog wrapper ----------------------------------------------------------------

Dialog::~Dialog() {
    // Only modeless windows are destroyed here. DWLP_USER is cleared first, so messages sent
    // during destruction, WM_NCDESTROY included, find no object and never reach the one being
    // destroyed.
    if (hWnd != nullptr && !bModal) {
        SetWindowLongPtrW(hWnd, DWLP_USER, 0);
        DestroyWindow(hWnd);
    }
}

HINSTANCE Dialog::ResourceModule() { return GetModuleHandleW(nullptr); }

INT_PTR Dialog::DoModal(int iTemplateId, HWND hOwner) {
    // bModal is set before the call because every message, including OnCommand's OK and Cancel,
    // arrives while DialogBoxParamW is still running.
    bModal = true;
    return DialogBoxParamW(ResourceModule(), MAKEINTRESOURCEW(iTemplateId), hOwner, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

bool Dialog::Create(int iTemplateId, HWND hOwner) {
    bModal = false;
    return CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(iTemplateId), hOwner, DialogProc,
                              reinterpret_cast<LPARAM>(this)) != nullptr;
}

void Dialog::EndDialog(INT_PTR iResult) {
    // After WM_NCDESTROY hWnd is null, so ending an already destroyed dialog does nothing.
    if (hWnd == nullptr) return;
    if (bModal) {
        ::EndDialog(hWnd, iResult);
    } else {
        DestroyWindow(hWnd);
    }
}

std::wstring Dialog::ItemText(int iId) const {
    const int iLength = GetWindowTextLengthW(Item(iId));
    // The buffer holds one extra element for the terminating zero; a length of 0 still gives a
    // one-element buffer and an empty string.
    std::vector<wchar_t> caText(static_cast<std::size_t>(iLength) + 1);
    GetDlgItemTextW(hWnd, iId, caText.data(), iLength + 1);
    return caText.data();
}

void Dialog::SetItemText(int iId, const std::wstring& sText) { SetDlgItemTextW(hWnd, iId, sText.c_str()); }

bool Dialog::IsChecked(int iId) const { return IsDlgButtonChecked(hWnd, iId) == BST_CHECKED; }

void Dialog::SetCheck(int iId, bool bChecked) { CheckDlgButton(hWnd, iId, bChecked ? BST_CHECKED : BST_UNCHECKED); }

bool Dialog::IsItemEnabled(int iId) const { return IsWindowEnabled(Item(iId)) != FALSE; }

void Dialog::EnableItem(int iId, bool bEnabled) { EnableWindow(Item(iId), bEnabled ? TRUE : FALSE); }

bool Dialog::IsItemVisible(int iId) const { return (GetWindowLongPtrW(Item(iId), GWL_STYLE) & WS_VISIBLE) != 0; }

void Dialog::ShowItem(int iId, bool bVisible) { ShowWindow(Item(iId), bVisible ? SW_SHOW : SW_HIDE); }

LRESULT Dialog::SendItemMessage(int iId, UINT uMessage, WPARAM wParam, LPARAM lParam) const {
    return SendDlgItemMessageW(hWnd, iId, uMessage, wParam, lParam);
}

bool Dialog::OnCommand(int iId, int /*iNotifyCode*/) {
    // Only modal dialogs end themselves on OK or Cancel. A modeless page gets false here and must
    // handle these itself.
    if (bModal && (iId == IDOK || iId == IDCANCEL)) {
        EndDialog(iId);
        return true;
    }
    return false;
}

bool Dialog::OnNotify(int, NMHDR*, LRESULT&) { return false; }

bool Dialog::OnTimer(UINT_PTR) { return false; }

bool Dialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

INT_PTR CALLBACK Dialog::DialogProc(HWND hDialog, UINT uMessage, WPARAM wParam, LPARAM lParam) {
    if (uMessage == WM_INITDIALOG) {
        // WM_INITDIALOG's lParam carries the object pointer passed by DoModal or Create; storing
        // it lets every later message find the object.
        SetWindowLongPtrW(hDialog, DWLP_USER, lParam);
        auto* pSelf = reinterpret_cast<Dialog*>(lParam);
        pSelf->hWnd = hDialog;
        return pSelf->OnInit();
    }
    auto* pSelf = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hDialog, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG, or after the destructor cleared the link, get
    // default handling.
    if (pSelf == nullptr) return FALSE;
    if (uMessage == WM_NCDESTROY) {
        // The link is cut and hWnd nulled before OnDestroyed, so no later message reaches the
        // object, and EndDialog and the destructor then do nothing.
        SetWindowLongPtrW(hDialog, DWLP_USER, 0);
        pSelf->hWnd = nullptr;
        pSelf->OnDestroyed();
        return FALSE;
    }
    return pSelf->Dispatch(uMessage, wParam, lParam);
}

INT_PTR Dialog::Dispatch(UINT uMessage, WPARAM wParam, LPARAM lParam) {
    LRESULT iResult = 0;
    bool bHandled = false;
    switch (uMessage) {
        case WM_COMMAND:
            bHandled = OnCommand(LOWORD(wParam), HIWORD(wParam));
            break;
        case WM_NOTIFY: {
            auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
            bHandled = OnNotify(static_cast<int>(pHeader->idFrom), pHeader, iResult);
            break;
        }
        case WM_TIMER:
            bHandled = OnTimer(wParam);
            break;
        default:
            bHandled = OnMessage(uMessage, wParam, lParam, iResult);
            break;
    }
    // Unhandled messages return FALSE so the dialog manager's default processing runs.
    if (!bHandled) return FALSE;
    // For the colour and item-query messages, the result, such as a brush handle, must be the
    // procedure's return value, since DWLP_MSGRESULT is not read for them.
    if (AnswersDirectly(uMessage)) return static_cast<INT_PTR>(iResult);
    // Other handled messages report their result through DWLP_MSGRESULT; this is skipped if a hook
    // already destroyed the window and hWnd became null.
    if (hWnd != nullptr) SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, iResult);
    return TRUE;
}

// ---- Message boxes -------------------------------------------------------------------

std::wstring ProgramName() {
    wchar_t caPath[kModulePathMax] = {};
    GetModuleFileNameW(nullptr, caPath, kModulePathMax);
    std::wstring sName(caPath);
    // Keeps the text after the last slash or backslash, then drops the last extension, so
    // a\b\desk.exe gives desk.
    const std::size_t uSlash = sName.find_last_of(L"\\/");
    if (uSlash != std::wstring::npos) sName.erase(0, uSlash + 1);
    const std::size_t uDot = sName.find_last_of(L'.');
    if (uDot != std::wstring::npos) sName.erase(uDot);
    return sName;
}

void ShowMessage(HWND hOwner, const std::wstring& sText) {
    const std::wstring sCaption = ProgramName();
    // The sink pointer is loaded once, so the value that was tested is the one that gets used.
    if (const MessageSink* pSink = g_pSink.load()) {
        pSink->Show(pSink->context, hOwner, sText, sCaption);
        return;
    }
    MessageBoxW(hOwner, sText.c_str(), sCaption.c_str(), MB_OK);
}

void SetMessageSink(const MessageSink* pSink) { g_pSink.store(pSink); }
