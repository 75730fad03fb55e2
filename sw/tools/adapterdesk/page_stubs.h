// Stand-ins for the three pages while their real classes are not built:
// the windows come from the real templates, the routines do nothing.
#ifndef ADAPTERDESK_PAGE_STUBS_H
#define ADAPTERDESK_PAGE_STUBS_H

#include <cstdint>

#include "desk_model.h"
#include "dialog.h"

class StubPage : public Dialog {
public:
    explicit StubPage(DeskModel& desk) : desk_(desk) {}
    int32_t iBoard = -1;
    int32_t iPort = -1;
    int32_t iDevice = -1;
    void Fill() {}
    void Update() {}
    void Clear() {}

protected:
    DeskModel& desk_;
};

class TabPageInfo : public StubPage {
    using StubPage::StubPage;
};
class TabPageDiag : public StubPage {
    using StubPage::StubPage;
};
class TabPageFlashUpdate : public StubPage {
public:
    using StubPage::StubPage;
    void OnFlashEnd() {}
};

#endif
