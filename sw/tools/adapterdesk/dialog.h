// A thin wrapper over a Win32 dialog made from a template: one static
// dialog procedure stores `this` at WM_INITDIALOG and forwards messages to
// virtual handlers. Controls are addressed by id.
#ifndef ADAPTERDESK_DIALOG_H
#define ADAPTERDESK_DIALOG_H

#include <windows.h>

#include <string>

class Dialog {
public:
    Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;
    // Destroys a modeless window that still exists.
    virtual ~Dialog();

    // Runs the dialog of template `templateId` modally; returns the result
    // given to EndDialog (-1 when the dialog could not be created).
    INT_PTR DoModal(int templateId, HWND owner);
    // Creates the dialog of template `templateId` as a modeless window
    // owned by `owner`; it is not shown unless the template says so.
    bool Create(int templateId, HWND owner);
    // Ends a modal dialog with `result`, or destroys a modeless one.
    void EndDialog(INT_PTR result);

    HWND Hwnd() const { return hwnd_; }
    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }

    std::wstring ItemText(int id) const;
    void SetItemText(int id, const std::wstring& text);
    bool IsChecked(int id) const;
    void SetCheck(int id, bool checked);
    bool IsItemEnabled(int id) const;
    void EnableItem(int id, bool enabled);
    bool IsItemVisible(int id) const;
    void ShowItem(int id, bool visible);
    LRESULT SendItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // The module whose resources the dialogs use (the program's own).
    static HINSTANCE ResourceModule();

protected:
    // WM_INITDIALOG; return TRUE to let the system set the default focus.
    virtual BOOL OnInit() { return TRUE; }
    // WM_COMMAND; return true when handled. The default ends a modal
    // dialog on IDOK and IDCANCEL.
    virtual bool OnCommand(int id, int notifyCode);
    // WM_NOTIFY; return true when handled, with the answer in `result`.
    virtual bool OnNotify(int id, NMHDR* header, LRESULT& result);
    // WM_TIMER; return true when handled.
    virtual bool OnTimer(UINT_PTR timerId);
    // Every other message; return true when handled, with the answer in
    // `result`. Returning false lets the default dialog processing run.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Called after the window has been destroyed.
    virtual void OnDestroyed() {}

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    bool modal_ = false;
};

#endif
