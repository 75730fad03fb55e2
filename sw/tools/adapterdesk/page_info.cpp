#include "page_info.h"

#include <atomic>

#include "desk_messages.h"
#include "desk_text.h"
#include "device_queries_win32.h"
#include "memory_ranges.h"
#include "page_diag.h"
#include "page_exports_win32.h"
#include "resource.h"

namespace {

std::atomic<desk::DeviceQueries*> g_queries{nullptr};

// The value fields the clear routine resets to "N/A".
constexpr int kValueFields[] = {
    IDC_IP_ADDRESS,    IDC_LINK_STATUS,     IDC_SERIAL_NUMBER, IDC_BOARD_TYPE, IDC_CHIP_REVISION,
    IDC_BOARD_REVISION, IDC_BUS_SLOT,       IDC_FIRMWARE_VERSION, IDC_ONBOARD_MEMORY, IDC_BIOS_VERSION,
    IDC_MAC_ADDRESS,   IDC_PORT_NUMBER,     IDC_HARDWARE_MAC,  IDC_DRIVER_VERSION,
};

}  // namespace

TabPageInfo::TabPageInfo(DeskModel& desk) : desk_(desk) {}

TabPageInfo::~TabPageInfo() = default;

void TabPageInfo::SetDeviceQueries(desk::DeviceQueries* queries) { g_queries.store(queries); }

desk::DeviceQueries& TabPageInfo::Queries() {
    if (desk::DeviceQueries* injected = g_queries.load()) return *injected;
    if (!systemQueries_) systemQueries_ = std::make_unique<Win32DeviceQueries>();
    return *systemQueries_;
}

void TabPageInfo::Fill() {
    desk::InfoFillInput input;
    input.selection = desk_.CurrentSelection();
    input.libraryLoaded = desk_.Library().Loaded();
    input.selectedText = desk_.SelectedNodeText();
    input.found = desk_.Found();
    input.adapters = desk_.Adapters();

    LibraryPageExports exports(desk_.Library());
    PageFailureMessages messages(desk_.MainHwnd());
    const auto outcome = desk::InfoFill(exports, Queries(), messages).Run(input, texts_);
    if (outcome.portNumber) desk_.SetSelectedPort(*outcome.portNumber);
    if (outcome.cacheTexts && desk_.DiagPage() != nullptr) desk_.DiagPage()->SetCacheTexts(*outcome.cacheTexts);
}

void TabPageInfo::Update() {
    SetItemText(IDC_SERIAL_NUMBER, texts_.serialNumber);
    SetItemText(IDC_BOARD_TYPE, texts_.boardType);
    SetItemText(IDC_CHIP_REVISION, texts_.chipRevision);
    SetItemText(IDC_BOARD_REVISION, texts_.boardRevision);
    SetItemText(IDC_BUS_SLOT, texts_.busLocation);
    SetItemText(IDC_FIRMWARE_VERSION, texts_.firmwareVersion);
    SetItemText(IDC_ONBOARD_MEMORY, texts_.onBoardMemory);
    SetItemText(IDC_BIOS_VERSION, texts_.biosVersion);
    SetItemText(IDC_IP_ADDRESS, texts_.ipAddress);
    SetItemText(IDC_MAC_ADDRESS, texts_.networkAddress);
    SetItemText(IDC_LINK_STATUS, texts_.linkStatus);
    SetItemText(IDC_PORT_NUMBER, texts_.portNumber);
    SetItemText(IDC_DRIVER_VERSION, texts_.driverVersion);
    SetItemText(IDC_HARDWARE_MAC, texts_.hardwareMac);
    SetItemText(IDC_VERSION_WARNING, texts_.versionWarning);
    ShowInterrupt();
    ShowMemoryRanges();
    SetItemText(IDC_IP_ADDRESS, texts_.ipAddress);
    PostMessageW(desk_.MainHwnd(), WM_DESK_ACTIVATE, 0, 0);
}

void TabPageInfo::ShowInterrupt() {
    const bool show = texts_.showInterrupt;
    ShowItem(IDC_IRQ_LABEL, show);
    ShowItem(IDC_IRQ_NUMBER, show);
    SetItemText(IDC_IRQ_NUMBER, show ? texts_.interrupt : L"");
}

void TabPageInfo::ShowMemoryRanges() {
    const bool show = texts_.showMemory;
    ShowItem(IDC_MEMORY_RANGE_LABEL, show);
    ShowItem(IDC_MEMORY_RANGE1, show);
    ShowItem(IDC_MEMORY_RANGE2, show);
    const desk::MemoryFields fields = show ? desk::SplitMemoryRanges(texts_.memoryRanges) : desk::MemoryFields{};
    SetItemText(IDC_MEMORY_RANGE1, fields.first);
    SetItemText(IDC_MEMORY_RANGE2, fields.second);
}

void TabPageInfo::Clear() {
    for (int id : kValueFields) SetItemText(id, desk::kNotAvailable);
}

// Enter and Escape inside the page must not close it.
bool TabPageInfo::OnCommand(int id, int /*notifyCode*/) { return id == IDOK || id == IDCANCEL; }

bool TabPageInfo::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& /*result*/) {
    if (message == WM_SHOWWINDOW) PostMessageW(desk_.MainHwnd(), WM_DESK_ACTIVATE, 0, 0);
    return false;
}
