// TabPageInfo: the Information page (template 129). The fill computes the
// texts of the selected board or port; the update writes them into the
// controls; the clear routine shows "N/A".
#ifndef ADAPTERDESK_PAGE_INFO_H
#define ADAPTERDESK_PAGE_INFO_H

#include <cstdint>
#include <memory>

#include "desk_model.h"
#include "dialog.h"
#include "info_fill.h"

namespace desk {
class DeviceQueries;
}

class TabPageInfo : public Dialog {
public:
    explicit TabPageInfo(DeskModel& desk);
    ~TabPageInfo() override;

    int32_t iBoard = -1;
    int32_t iPort = -1;
    int32_t iDevice = -1;

    void Fill();
    void Update();
    void Clear();

    const desk::InfoTexts& Texts() const { return texts_; }

    // Replaces the system device queries (nullptr restores the Win32 ones).
    // For tests that need registry or device facts the test prefix lacks.
    static void SetDeviceQueries(desk::DeviceQueries* queries);

protected:
    bool OnCommand(int id, int notifyCode) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    desk::DeviceQueries& Queries();
    void ShowInterrupt();
    void ShowMemoryRanges();

    DeskModel& desk_;
    desk::InfoTexts texts_;
    std::unique_ptr<desk::DeviceQueries> systemQueries_;
};

#endif
