/*
 * Drives the Diagnostics page: Fill computes the page state through the main window's library
 * handle, Update and Clear put a state on the controls, and the Run button runs each ticked test
 * in table order with its own fresh library load. kTestControls and desk::kDiagTests are matched
 * by index, so their orders must agree. Every display change ends by sending WM_DESK_ACTIVATE to
 * the main window.
 */
#include "page_diag.h"

#include <array>
#include <exception>

#include "library_exports.h"
#include "resource.h"

namespace {

// iCheck is the test's check box; iMark is the static control that shows its result icon.
struct TestControls {
    int iCheck;
    int iMark;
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

TabPageDiag::TabPageDiag(const PageHost& host) : host(host) {}

// Only stored; the controls change on the next Update.
void TabPageDiag::SetCacheTexts(const desk::CacheTexts& cacheTexts) {
    state.instruction_cache = cacheTexts.instruction;
    state.data_cache = cacheTexts.data;
}

// Through the main window's library handle.
void TabPageDiag::Fill() {
    // Writes into state only; nothing is shown until Update calls Show.
    desk::run_diag_fill({selection, host.HasLibrary()}, *host.exports,
                        LibraryFailureBoxes(host.window), state);
}

void TabPageDiag::Update() {
    // Marks are hidden first, so results of an earlier run do not sit beside the state that is
    // shown now.
    for (const TestControls& controls : kTestControls) ShowItem(controls.iMark, false);
    Show(state);
    ActivateMain();
}

void TabPageDiag::Clear() {
    // state itself is left as it is, so a later Update shows the last fill again.
    Show(desk::cleared_diag_view());
    ActivateMain();
}

void TabPageDiag::Show(const desk::DiagState& view) {
    SetItemText(IDC_ICACHE_STATUS, view.instruction_cache);
    SetItemText(IDC_DCACHE_STATUS, view.data_cache);
    SetItemText(IDC_LOCAL_QUEUE_STATUS, view.local_queue);
    EnableItem(IDC_RUN_DIAGNOSTICS, view.run_enabled);
    // The same index picks the controls and the view's checked and enabled entries.
    for (std::size_t uTest = 0; uTest < desk::kDiagTestCount; ++uTest) {
        SetCheck(kTestControls[uTest].iCheck, view.checked[uTest]);
        EnableItem(kTestControls[uTest].iCheck, view.enabled[uTest]);
    }
}

void TabPageDiag::RunDiagnostics() {
    ActivateMain();
    for (std::size_t uTest = 0; uTest < desk::kDiagTestCount; ++uTest) {
        const TestControls& controls = kTestControls[uTest];
        // An unticked test is not run, and its mark is hidden.
        if (!IsChecked(controls.iCheck)) {
            ShowItem(controls.iMark, false);
            continue;
        }
        const std::uint32_t uFlag = desk::kDiagTests[uTest].flag;
        // mark_for receives the raw result, which may be nullopt when nothing was called, together
        // with the test's flag.
        ShowMark(controls.iMark, desk::mark_for(RunOne(uFlag), uFlag));
    }
}

// One test with the library loaded again for the call; a failure raised
// during the call is reported and counts as a result of 0.
desk::ExportResult TabPageDiag::RunOne(std::uint32_t uFlag) {
    try {
        const desk::LibraryExports& exports = FreshLibraryExports();
        return exports.RunDiagTests(exports.context, selection.device, uFlag);
    } catch (const std::exception& failure) {
        const desk::FailureMessages boxes = LibraryFailureBoxes(host.window);
        // The 0 returned below then goes to mark_for like any other result.
        boxes.binding_failure(boxes.context, failure.what());
        return 0;
    }
}

void TabPageDiag::ShowMark(int iMarkId, desk::DiagMark mark) {
    // Any mark other than kTick shows the fail icon.
    const int iIconId = mark == desk::DiagMark::kTick ? IDI_PASS : IDI_FAIL;
    const HICON hIcon = LoadIconW(ResourceModule(), MAKEINTRESOURCEW(iIconId));
    SendItemMessage(iMarkId, STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0);
    ShowItem(iMarkId, true);
}

void TabPageDiag::ActivateMain() { SendMessageW(host.window, WM_DESK_ACTIVATE, 0, 0); }

bool TabPageDiag::OnCommand(int iId, int iNotifyCode) {
    if (iId == IDC_RUN_DIAGNOSTICS && iNotifyCode == BN_CLICKED) {
        RunDiagnostics();
        return true;
    }
    // Returning true consumes the command.
    return iId == IDOK || iId == IDCANCEL;  // Enter and Escape must not close the page
}

bool TabPageDiag::OnMessage(UINT uMessage, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& /*iResult*/) {
    // Returning false lets the default handling of the message go on.
    if (uMessage == WM_SHOWWINDOW) ActivateMain();
    return false;
}
