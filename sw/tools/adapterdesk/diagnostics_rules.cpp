#include "diagnostics_rules.h"

#include <array>
#include <exception>
#include <vector>

#include "adapter_scan.h"
#include "board_records.h"
#include "info_texts.h"

namespace desk {

namespace {

constexpr std::size_t kDiagInfoBuffer = 32;
constexpr std::size_t kQueueStatusOffset = 16;
constexpr std::uint32_t kBladeA = 13;
constexpr std::uint32_t kBladeB = 14;
constexpr std::int32_t kNoAdapterResult = -1;

std::wstring LocalQueueText(const LibraryExports& exports, std::int32_t device) {
    std::array<std::uint8_t, kDiagInfoBuffer> info{};
    exports.GetDiagnosticsInfo(exports.context, device, info.data());
    return CacheStatusText(U32Field(info, kQueueStatusOffset));
}

void ShowBoardNode(DiagState& state) {
    state.instructionCache = state.dataCache = state.localQueue = kNotAvailable;
    state.checked.fill(true);
    state.enabled.fill(false);
    state.runEnabled = false;
}

void ShowPortNode(std::uint32_t boardType, const std::wstring& queue, DiagState& state) {
    const bool blade = boardType == kBladeA || boardType == kBladeB;
    for (std::size_t i = 0; i < kDiagTestCount; ++i) {
        const bool offered = !(blade && kDiagTests[i].needsLoopback);
        state.checked[i] = offered;
        state.enabled[i] = offered;
    }
    state.localQueue = queue;
    state.runEnabled = true;
}

void DiagFillSteps(const DiagFillInput& input, const LibraryExports& exports, DiagState& state) {
    const Selection& sel = input.selection;
    std::wstring queue;
    if (sel.iDevice != -1) queue = LocalQueueText(exports, sel.iDevice);
    if (sel.iBoard != -1 && sel.iPort == -1) {
        ShowBoardNode(state);
        return;
    }
    if (sel.iPort == -1 || sel.iDevice == -1 || !input.libraryLoaded) return;
    std::vector<std::uint8_t> caInfo(kBoardInfoBufferSize, 0);
    std::vector<std::uint8_t> caCorvelInfo(kBoardSummaryBufferSize, 0);
    if (!exports.GetBoardInfo(exports.context, sel.iDevice, caInfo.data(), caCorvelInfo.data())) return;
    ShowPortNode(U32Field(caInfo, cv::kBiBoardType), queue, state);
}

}  // namespace

DiagState ClearedDiagView() {
    DiagState view;
    view.checked.fill(true);
    return view;
}

void RunDiagFill(const DiagFillInput& input, const LibraryExports& exports, const FailureMessages& messages,
                 DiagState& state) {
    try {
        DiagFillSteps(input, exports, state);
    } catch (const std::exception& e) {
        messages.BindingFailure(messages.context, e.what());
    }
}

DiagMark MarkFor(ExportResult result, std::uint32_t flag) {
    if (!result || *result == kNoAdapterResult) return DiagMark::kCross;
    return (static_cast<std::uint32_t>(*result) & flag) != 0 ? DiagMark::kTick : DiagMark::kCross;
}

}  // namespace desk
