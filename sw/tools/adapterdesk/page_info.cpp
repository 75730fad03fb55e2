#include "page_info.h"

#include <atomic>

#include "device_texts.h"
#include "library_exports.h"
#include "record_fields.h"
#include "resource.h"
#include "system_device_queries.h"

namespace {

std::atomic<desk::SystemDeviceQueries*> g_pQueries{nullptr};

// The value fields the clear routine resets to "N/A".
constexpr int kValueFields[] = {
    IDC_IP_ADDRESS,     IDC_LINK_STATUS, IDC_SERIAL_NUMBER,    IDC_BOARD_TYPE,     IDC_CHIP_REVISION,
    IDC_BOARD_REVISION, IDC_BUS_SLOT,    IDC_FIRMWARE_VERSION, IDC_ONBOARD_MEMORY, IDC_BIOS_VERSION,
    IDC_MAC_ADDRESS,    IDC_PORT_NUMBER, IDC_HARDWARE_MAC,     IDC_DRIVER_VERSION,
};

}  // namespace

TabPageInfo::TabPageInfo(const PageHost& host) : host(host) {}

TabPageInfo::~TabPageInfo() = default;

void TabPageInfo::SetDeviceQueries(desk::SystemDeviceQueries* pQueries) { g_pQueries.store(pQueries); }

desk::SystemDeviceQueries& TabPageInfo::Queries() {
    if (desk::SystemDeviceQueries* pInjected = g_pQueries.load()) return *pInjected;
    if (!pSystemQueries) {
        pSystemQueries = std::make_unique<desk::SystemDeviceQueries>(desk::Win32Registry(), desk::Win32NetDevices());
    }
    return *pSystemQueries;
}

desk::InfoFillOutcome TabPageInfo::Fill(const std::wstring& selectedText) {
    desk::InfoFillInput input;
    input.selection = selection;
    input.libraryLoaded = host.HasLibrary();
    input.selectedText = selectedText;
    input.found = host.scan->found;
    input.adapters = host.scan->table;
    return desk::RunInfoFill(input, *host.exports, Queries(), LibraryFailureBoxes(host.window), texts);
}

void TabPageInfo::Update() {
    SetItemText(IDC_SERIAL_NUMBER, texts.serialNumber);
    SetItemText(IDC_BOARD_TYPE, texts.boardType);
    SetItemText(IDC_CHIP_REVISION, texts.chipRevision);
    SetItemText(IDC_BOARD_REVISION, texts.boardRevision);
    SetItemText(IDC_BUS_SLOT, texts.busLocation);
    SetItemText(IDC_FIRMWARE_VERSION, texts.firmwareVersion);
    SetItemText(IDC_ONBOARD_MEMORY, texts.onBoardMemory);
    SetItemText(IDC_BIOS_VERSION, texts.biosVersion);
    SetItemText(IDC_IP_ADDRESS, texts.ipAddress);
    SetItemText(IDC_MAC_ADDRESS, texts.networkAddress);
    SetItemText(IDC_LINK_STATUS, texts.linkStatus);
    SetItemText(IDC_PORT_NUMBER, texts.portNumber);
    SetItemText(IDC_DRIVER_VERSION, texts.driverVersion);
    SetItemText(IDC_HARDWARE_MAC, texts.hardwareMac);
    SetItemText(IDC_VERSION_WARNING, texts.versionWarning);
    ShowInterrupt();
    ShowMemoryRanges();
    SetItemText(IDC_IP_ADDRESS, texts.ipAddress);
    ActivateMain();
}

void TabPageInfo::ShowInterrupt() {
    const bool bShow = texts.showInterrupt;
    ShowItem(IDC_IRQ_LABEL, bShow);
    ShowItem(IDC_IRQ_NUMBER, bShow);
    SetItemText(IDC_IRQ_NUMBER, bShow ? texts.interrupt : L"");
}

void TabPageInfo::ShowMemoryRanges() {
    const bool bShow = texts.showMemory;
    ShowItem(IDC_MEMORY_RANGE_LABEL, bShow);
    ShowItem(IDC_MEMORY_RANGE1, bShow);
    ShowItem(IDC_MEMORY_RANGE2, bShow);
    const desk::MemoryFields fields = bShow ? desk::SplitMemoryRanges(texts.memoryRanges) : desk::MemoryFields{};
    SetItemText(IDC_MEMORY_RANGE1, fields.first);
    SetItemText(IDC_MEMORY_RANGE2, fields.second);
}

void TabPageInfo::Clear() {
    for (int iId : kValueFields) SetItemText(iId, desk::kNotAvailable);
}

void TabPageInfo::ActivateMain() { PostMessageW(host.window, WM_DESK_ACTIVATE, 0, 0); }

// Enter and Escape inside the page must not close it.
bool TabPageInfo::OnCommand(int iId, int /*iNotifyCode*/) { return iId == IDOK || iId == IDCANCEL; }

bool TabPageInfo::OnMessage(UINT uMessage, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& /*iResult*/) {
    if (uMessage == WM_SHOWWINDOW) ActivateMain();
    return false;
}
