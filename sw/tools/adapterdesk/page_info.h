// TabPageInfo: the Information page (template 129). The fill computes the
// texts of the selected board or port; the update writes them into the
// controls; the clear routine shows "N/A".
#pragma once

#include <memory>
#include <string>

#include "board_model.h"
#include "dialog.h"
#include "info_fill.h"
#include "page_host.h"

namespace desk {
class SystemDeviceQueries;
}

class TabPageInfo : public Dialog {
public:
    explicit TabPageInfo(const PageHost& host);
    ~TabPageInfo() override;

    // The main window's selection, copied in on every selection change.
    desk::Selection selection;

    // Computes the texts of the node the tree selected (its text is
    // `selectedText`) through the main window's library handle and tables;
    // the outcome (port number, cache texts) is the main window's to hand on.
    desk::InfoFillOutcome Fill(const std::wstring& selectedText);
    void Update();
    void Clear();

    const desk::InfoTexts& Texts() const { return texts; }

    // Replaces the system device queries (nullptr restores the Win32 ones).
    // For tests that need registry or device facts the test prefix lacks.
    static void SetDeviceQueries(desk::SystemDeviceQueries* pQueries);

protected:
    bool OnCommand(int iId, int iNotifyCode) override;
    bool OnMessage(UINT uMessage, WPARAM wParam, LPARAM lParam, LRESULT& iResult) override;

private:
    desk::SystemDeviceQueries& Queries();
    void ShowInterrupt();
    void ShowMemoryRanges();
    void ActivateMain();

    const PageHost host;
    desk::InfoTexts texts;
    std::unique_ptr<desk::SystemDeviceQueries> pSystemQueries;
};
