// TabPageDiag: the Diagnostics page (template 130). Shows the cache and
// local queue status of the selected adapter and runs the ticked hardware
// tests one by one, marking each with a green tick or a red cross.
#ifndef ADAPTERDESK_PAGE_DIAG_H
#define ADAPTERDESK_PAGE_DIAG_H

#include <cstdint>

#include "desk_model.h"
#include "diag_logic.h"
#include "dialog.h"
#include "info_fill.h"

class TabPageDiag : public Dialog {
public:
    explicit TabPageDiag(DeskModel& desk);

    int32_t iBoard = -1;
    int32_t iPort = -1;
    int32_t iDevice = -1;

    void Fill();
    void Update();
    void Clear();
    // The two cache texts the Information fill computed.
    void SetCacheTexts(const desk::CacheTexts& texts);

    const desk::DiagState& State() const { return state_; }

protected:
    bool OnCommand(int id, int notifyCode) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void Show(const desk::DiagState& view);
    void RunDiagnostics();
    desk::ExportResult RunOne(std::uint32_t flag);
    void ShowMark(int markId, desk::DiagMark mark);
    void ActivateMain();

    DeskModel& desk_;
    desk::DiagState state_;
};

#endif
