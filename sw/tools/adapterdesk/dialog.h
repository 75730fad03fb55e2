// The thin wrapper under the desktop tool's window classes: a Win32 dialog
// made from a template, whose one static dialog procedure stores `this` at
// WM_INITDIALOG and forwards messages to virtual handlers; controls are
// addressed by id. Also the tool's message boxes.
//
// Naming in the window classes: variables carry a type prefix, i (signed
// number), u (unsigned number or flags), b (flag), s (text), ca (byte or
// character buffer), h (handle), p (pointer); records and objects of our
// own types are named after what they hold.
#pragma once

#include <windows.h>

#include <string>

class Dialog {
public:
    Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;
    // Destroys a modeless window that still exists.
    virtual ~Dialog();

    // Runs the dialog of template `iTemplateId` modally; returns the result
    // given to EndDialog (-1 when the dialog could not be created).
    INT_PTR DoModal(int iTemplateId, HWND hOwner);
    // Creates the dialog of template `iTemplateId` as a modeless window
    // owned by `hOwner`; it is not shown unless the template says so.
    bool Create(int iTemplateId, HWND hOwner);
    // Ends a modal dialog with `iResult`, or destroys a modeless one.
    void EndDialog(INT_PTR iResult);

    HWND Hwnd() const { return hWnd; }
    HWND Item(int iId) const { return GetDlgItem(hWnd, iId); }

    std::wstring ItemText(int iId) const;
    void SetItemText(int iId, const std::wstring& sText);
    bool IsChecked(int iId) const;
    void SetCheck(int iId, bool bChecked);
    bool IsItemEnabled(int iId) const;
    void EnableItem(int iId, bool bEnabled);
    bool IsItemVisible(int iId) const;
    void ShowItem(int iId, bool bVisible);
    LRESULT SendItemMessage(int iId, UINT uMessage, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // The module whose resources the dialogs use (the program's own).
    static HINSTANCE ResourceModule();

protected:
    // WM_INITDIALOG; return TRUE to let the system set the default focus.
    virtual BOOL OnInit() { return TRUE; }
    // WM_COMMAND; return true when handled. The default ends a modal
    // dialog on IDOK and IDCANCEL.
    virtual bool OnCommand(int iId, int iNotifyCode);
    // WM_NOTIFY; return true when handled, with the answer in `iResult`.
    virtual bool OnNotify(int iId, NMHDR* pHeader, LRESULT& iResult);
    // WM_TIMER; return true when handled.
    virtual bool OnTimer(UINT_PTR uTimerId);
    // Every other message; return true when handled, with the answer in
    // `iResult`. Returning false lets the default dialog processing run.
    virtual bool OnMessage(UINT uMessage, WPARAM wParam, LPARAM lParam, LRESULT& iResult);
    // Called after the window has been destroyed.
    virtual void OnDestroyed() {}

private:
    static INT_PTR CALLBACK DialogProc(HWND hDialog, UINT uMessage, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT uMessage, WPARAM wParam, LPARAM lParam);

    HWND hWnd = nullptr;
    bool bModal = false;
};

// ---- Message boxes -------------------------------------------------------------------

// Where the message boxes go instead of the screen: tests record the texts
// (a modal box would stop a test that drives the windows on the same
// thread). `Show` gets `context`.
struct MessageSink {
    void* context;
    void (*Show)(void* context, HWND hOwner, const std::wstring& sText, const std::wstring& sCaption);
};

// Shows `sText` with an OK button and the program's name as the caption;
// `hOwner` may be null (worker threads).
void ShowMessage(HWND hOwner, const std::wstring& sText);
// The program's name: the executable's file name without its extension.
std::wstring ProgramName();
// Replaces the real message boxes (nullptr restores them). For tests.
void SetMessageSink(const MessageSink* pSink);
