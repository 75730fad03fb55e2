// TabPageDiag: the Diagnostics page (template 130). Shows the cache and
// local queue status of the selected adapter and runs the ticked hardware
// tests one by one, marking each with a green tick or a red cross.
#pragma once

#include <cstdint>

#include "board_model.h"
#include "diagnostics_rules.h"
#include "dialog.h"
#include "info_fill.h"
#include "library_calls.h"
#include "page_host.h"

class TabPageDiag : public Dialog {
public:
    explicit TabPageDiag(const PageHost& host);

    // The main window's selection, copied in on every selection change.
    desk::Selection selection;

    void Fill();
    void Update();
    void Clear();
    // The two cache texts the Information fill computed.
    void SetCacheTexts(const desk::CacheTexts& cacheTexts);

    const desk::DiagState& State() const { return state; }

protected:
    bool OnCommand(int iId, int iNotifyCode) override;
    bool OnMessage(UINT uMessage, WPARAM wParam, LPARAM lParam, LRESULT& iResult) override;

private:
    void Show(const desk::DiagState& view);
    void RunDiagnostics();
    desk::ExportResult RunOne(std::uint32_t uFlag);
    void ShowMark(int iMarkId, desk::DiagMark mark);
    void ActivateMain();

    const PageHost host;
    desk::DiagState state;
};
