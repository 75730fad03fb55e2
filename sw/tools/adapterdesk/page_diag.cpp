#include "page_diag.h"

#include <array>
#include <exception>

#include "desk_messages.h"
#include "message_box.h"
#include "page_exports_win32.h"
#include "resource.h"

namespace {

struct TestControls {
    int check;
    int mark;
};

// Parallel to desk::kDiagTests.
constexpr std::array<TestControls, desk::kDiagTestCount> kTestControls = {{
    {IDC_CHECK_CTRL_REGS, IDC_MARK_CTRL_REGS},
    {IDC_CHECK_INTERRUPT, IDC_MARK_INTERRUPT},
    {IDC_CHECK_MEMORY, IDC_MARK_MEMORY},
    {IDC_CHECK_INT_LOOPBACK, IDC_MARK_INT_LOOPBACK},
    {IDC_CHECK_EXT_LOOPBACK, IDC_MARK_EXT_LOOPBACK},
    {IDC_CHECK_LED, IDC_MARK_LED},
}};

}  // namespace

TabPageDiag::TabPageDiag(DeskModel& desk) : desk_(desk) {}

void TabPageDiag::SetCacheTexts(const desk::CacheTexts& texts) {
    state_.instructionCache = texts.instruction;
    state_.dataCache = texts.data;
}

void TabPageDiag::Fill() {
    LibraryPageExports exports(desk_.Library());
    PageFailureMessages messages(desk_.MainHwnd());
    desk::RunDiagFill({{iBoard, iPort, iDevice}, desk_.Library().Loaded()}, exports, messages, state_);
}

void TabPageDiag::Update() {
    for (const auto& controls : kTestControls) ShowItem(controls.mark, false);
    Show(state_);
    ActivateMain();
}

void TabPageDiag::Clear() {
    Show(desk::ClearedDiagView());
    ActivateMain();
}

void TabPageDiag::Show(const desk::DiagState& view) {
    SetItemText(IDC_ICACHE_STATUS, view.instructionCache);
    SetItemText(IDC_DCACHE_STATUS, view.dataCache);
    SetItemText(IDC_LOCAL_QUEUE_STATUS, view.localQueue);
    EnableItem(IDC_RUN_DIAGNOSTICS, view.runEnabled);
    for (std::size_t i = 0; i < desk::kDiagTestCount; ++i) {
        SetCheck(kTestControls[i].check, view.checked[i]);
        EnableItem(kTestControls[i].check, view.enabled[i]);
    }
}

void TabPageDiag::RunDiagnostics() {
    ActivateMain();
    for (std::size_t i = 0; i < desk::kDiagTestCount; ++i) {
        const TestControls& controls = kTestControls[i];
        if (!IsChecked(controls.check)) {
            ShowItem(controls.mark, false);
            continue;
        }
        const std::uint32_t flag = desk::kDiagTests[i].flag;
        ShowMark(controls.mark, desk::MarkFor(RunOne(flag), flag));
    }
}

// One test through the page's own binding; a failure raised during the
// call is reported and counts as a result of 0.
desk::ExportResult TabPageDiag::RunOne(std::uint32_t flag) {
    try {
        LibraryPageExports exports;
        return exports.RunDiagTests(iDevice, flag);
    } catch (const std::exception& failure) {
        ReportLibraryFailure(desk_.MainHwnd(), failure);
        return 0;
    }
}

void TabPageDiag::ShowMark(int markId, desk::DiagMark mark) {
    const int iconId = mark == desk::DiagMark::kTick ? IDI_PASS : IDI_FAIL;
    const HICON icon = LoadIconW(ResourceModule(), MAKEINTRESOURCEW(iconId));
    SendItemMessage(markId, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    ShowItem(markId, true);
}

void TabPageDiag::ActivateMain() { SendMessageW(desk_.MainHwnd(), WM_DESK_ACTIVATE, 0, 0); }

bool TabPageDiag::OnCommand(int id, int notifyCode) {
    if (id == IDC_RUN_DIAGNOSTICS && notifyCode == BN_CLICKED) {
        RunDiagnostics();
        return true;
    }
    return id == IDOK || id == IDCANCEL;  // Enter and Escape must not close the page
}

bool TabPageDiag::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& /*result*/) {
    if (message == WM_SHOWWINDOW) ActivateMain();
    return false;
}
