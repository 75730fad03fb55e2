/*
 * Implements the Diagnostics page rules over the library's exported calls. The fill reads the
 * selected device's queue status and board type. It then sets which test boxes are ticked and
 * enabled, and whether Run is available. mark_for turns a test call's result word into a tick or a
 * cross by that test's flag bit. Exceptions thrown during the fill go to the failure callback
 * instead of propagating.
 */
#include "diagnostics_rules.h"

#include <array>
#include <exception>
#include <vector>

#include "adapter_scan.h"
#include "board_records.h"
#include "board_types.h"
#include "info_texts.h"

namespace desk {

namespace {

constexpr std::size_t kDiagInfoBuffer = 32;
constexpr std::size_t kQueueStatusOffset = 16;
constexpr std::int32_t kNoAdapterResult = -1;

std::wstring local_queue_text(const LibraryExports& exports, std::int32_t device) {
    std::array<std::uint8_t, kDiagInfoBuffer> info{};
    // The return value is not checked. The buffer starts zeroed, so any status bytes the call
    // leaves unwritten read as zero.
    exports.GetDiagnosticsInfo(exports.context, device, info.data());
    return cache_status_text(u32_field(info, kQueueStatusOffset));
}

void show_board_node(DiagState& state) {
    state.instruction_cache = state.data_cache = state.local_queue = kNotAvailable;
    state.checked.fill(true);
    state.enabled.fill(false);
    state.run_enabled = false;
}

void show_port_node(std::uint32_t board_type, const std::wstring& queue, DiagState& state) {
    // Blade boards lose the three loopback tests, which are unticked and greyed; the other three
    // stay ticked and enabled.
    const bool blade = board_type == cv::board_code::kBladeA10G || board_type == cv::board_code::kBladeB10G;
    for (std::size_t i = 0; i < kDiagTestCount; ++i) {
        const bool offered = !(blade && kDiagTests[i].needs_loopback);
        state.checked[i] = offered;
        state.enabled[i] = offered;
    }
    state.local_queue = queue;
    state.run_enabled = true;
}

void diag_fill_steps(const DiagFillInput& input, const LibraryExports& exports, DiagState& state) {
    const Selection& sel = input.selection;
    std::wstring queue;
    if (sel.device != -1) queue = local_queue_text(exports, sel.device);
    // A board node is a board that is chosen with no port under it; everything is greyed and the
    // texts are reset.
    if (sel.board != -1 && sel.port == -1) {
        show_board_node(state);
        return;
    }
    // Any other incomplete selection, or an unloaded library, returns without touching the state.
    if (sel.port == -1 || sel.device == -1 || !input.library_loaded) return;
    std::vector<std::uint8_t> board_info(kBoardInfoBufferSize, 0);
    std::vector<std::uint8_t> board_summary(kBoardSummaryBufferSize, 0);
    // An unreadable board also returns early, so the state and its cache texts stay as they were.
    if (!exports.GetBoardInfo(exports.context, sel.device, board_info.data(), board_summary.data())) return;
    show_port_node(u32_field(board_info, cv::kBiBoardType), queue, state);
}

}  // namespace

DiagState cleared_diag_view() {
    DiagState view;
    // Only the ticks differ from the defaults: enabled and Run stay false, and the three texts
    // stay N/A.
    view.checked.fill(true);
    return view;
}

void run_diag_fill(const DiagFillInput& input, const LibraryExports& exports, const FailureMessages& messages,
                   DiagState& state) {
    try {
        diag_fill_steps(input, exports, state);
    } catch (const std::exception& e) {
        messages.binding_failure(messages.context, e.what());
    }
}

DiagMark mark_for(ExportResult result, std::uint32_t flag) {
    // A missing result or -1 is a cross before any bit is tested, because -1 as an unsigned word
    // has every flag bit set.
    if (!result || *result == kNoAdapterResult) return DiagMark::kCross;
    // For example, result 0x900 ticks flags 0x800 and 0x100 but crosses 0x400.
    return (static_cast<std::uint32_t>(*result) & flag) != 0 ? DiagMark::kTick : DiagMark::kCross;
}

}  // namespace desk
