/*
 * Fills and shows the Information page. Fill gathers the page's selection, the library state and
 * the host's scan tables into one input. It hands that input to run_info_fill together with the
 * library exports, the device queries, the failure message boxes and the page's texts. Update
 * writes whatever those texts hold into the controls, showing or hiding the interrupt and
 * memory-range rows. Clear resets only the value fields to "N/A". Showing the page and each Update
 * post a request for the main window to become active again.
 */
#include "page_info.h"

#include <atomic>

#include "device_texts.h"
#include "library_exports.h"
#include "record_fields.h"
#include "resource.h"
#include "system_device_queries.h"

namespace {

// Set by SetDeviceQueries and read on every Queries call; while it is non-null it takes priority
// over the page's own Win32 queries.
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

// Storing nullptr makes the next Queries call fall back to the page's own Win32 queries.
void TabPageInfo::SetDeviceQueries(desk::SystemDeviceQueries* pQueries) { g_pQueries.store(pQueries); }

desk::SystemDeviceQueries& TabPageInfo::Queries() {
    if (desk::SystemDeviceQueries* pInjected = g_pQueries.load()) return *pInjected;
    // Built on the first call that finds no injected queries, then reused for the page's lifetime;
    // an injected object later takes priority without destroying this one.
    if (!pSystemQueries) {
        pSystemQueries = std::make_unique<desk::SystemDeviceQueries>(desk::win32_registry(), desk::win32_net_devices());
    }
    return *pSystemQueries;
}

desk::InfoFillOutcome TabPageInfo::Fill(const std::wstring& selectedText) {
    desk::InfoFillInput input;
    input.selection = selection;
    // HasLibrary dereferences host.library, so the main window must have set that pointer before
    // any Fill.
    input.library_loaded = host.HasLibrary();
    input.selected_text = selectedText;
    input.found = host.scan->found;
    input.adapters = host.scan->table;
    return desk::run_info_fill(input, *host.exports, Queries(), LibraryFailureBoxes(host.window), texts);
}

void TabPageInfo::Update() {
    SetItemText(IDC_SERIAL_NUMBER, texts.serial_number);
    SetItemText(IDC_BOARD_TYPE, texts.board_type);
    SetItemText(IDC_CHIP_REVISION, texts.chip_revision);
    SetItemText(IDC_BOARD_REVISION, texts.board_revision);
    SetItemText(IDC_BUS_SLOT, texts.bus_location);
    SetItemText(IDC_FIRMWARE_VERSION, texts.firmware_version);
    SetItemText(IDC_ONBOARD_MEMORY, texts.on_board_memory);
    SetItemText(IDC_BIOS_VERSION, texts.bios_version);
    SetItemText(IDC_IP_ADDRESS, texts.ip_address);
    SetItemText(IDC_MAC_ADDRESS, texts.network_address);
    SetItemText(IDC_LINK_STATUS, texts.link_status);
    SetItemText(IDC_PORT_NUMBER, texts.port_number);
    SetItemText(IDC_DRIVER_VERSION, texts.driver_version);
    SetItemText(IDC_HARDWARE_MAC, texts.hardware_mac);
    SetItemText(IDC_VERSION_WARNING, texts.version_warning);
    // The interrupt and memory rows come after the plain fields because their visibility depends
    // on the show flags in the same texts.
    ShowInterrupt();
    ShowMemoryRanges();
    SetItemText(IDC_IP_ADDRESS, texts.ip_address);
    ActivateMain();
}

void TabPageInfo::ShowInterrupt() {
    const bool bShow = texts.show_interrupt;
    ShowItem(IDC_IRQ_LABEL, bShow);
    ShowItem(IDC_IRQ_NUMBER, bShow);
    // A hidden row gets empty text so a value from an earlier selection does not linger behind the
    // hidden control.
    SetItemText(IDC_IRQ_NUMBER, bShow ? texts.interrupt : L"");
}

void TabPageInfo::ShowMemoryRanges() {
    const bool bShow = texts.show_memory;
    ShowItem(IDC_MEMORY_RANGE_LABEL, bShow);
    ShowItem(IDC_MEMORY_RANGE1, bShow);
    ShowItem(IDC_MEMORY_RANGE2, bShow);
    // When hidden, default-constructed fields are written, blanking both range controls.
    const desk::MemoryFields fields = bShow ? desk::split_memory_ranges(texts.memory_ranges) : desk::MemoryFields{};
    SetItemText(IDC_MEMORY_RANGE1, fields.first);
    SetItemText(IDC_MEMORY_RANGE2, fields.second);
}

void TabPageInfo::Clear() {
    // The version warning, interrupt and memory-range controls are outside this list and keep
    // their text.
    for (int iId : kValueFields) SetItemText(iId, desk::kNotAvailable);
}

// Posted rather than sent, so the page returns before the main window handles the activation.
void TabPageInfo::ActivateMain() { PostMessageW(host.window, WM_DESK_ACTIVATE, 0, 0); }

// Enter and Escape inside the page must not close it.
bool TabPageInfo::OnCommand(int iId, int /*iNotifyCode*/) { return iId == IDOK || iId == IDCANCEL; }

bool TabPageInfo::OnMessage(UINT uMessage, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& /*iResult*/) {
    // Returns false so the dialog's default handling of every message, WM_SHOWWINDOW included,
    // still runs.
    if (uMessage == WM_SHOWWINDOW) ActivateMain();
    return false;
}
