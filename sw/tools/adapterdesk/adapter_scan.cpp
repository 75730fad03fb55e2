#include "adapter_scan.h"

#include <array>
#include <string>

#include "record_labels.h"

namespace desk {

namespace {

using AdapterInfoBuffer = std::array<uint8_t, kAdapterInfoBufferSize>;

std::string ReadPortLabel(ScanExports& exports, int32_t index, AdapterInfoBuffer& buffer) {
    buffer.fill(0);
    exports.GetAdapterInfo(index, buffer.data());
    return PortLabelFromAdapterInfo(buffer.data(), buffer.size());
}

// Serial number from the board summary record; empty when GetBoardInfo is
// missing.
std::string ReadSerial(ScanExports& exports, int32_t index) {
    std::array<uint8_t, kBoardInfoBufferSize> caInfo{};
    std::array<uint8_t, kBoardSummaryBufferSize> caCorvelInfo{};
    if (!exports.GetBoardInfo(index, caInfo.data(), caCorvelInfo.data())) return {};
    return SerialFromBoardSummary(caCorvelInfo.data(), caCorvelInfo.size());
}

// Scans one index; returns true when it was found. Labels are written only
// once the whole index has been processed, so a failure leaves the index
// as not found.
bool ScanIndex(ScanExports& exports, int32_t i, ScanLabels& labels, AdapterTable& table) {
    AdapterInfoBuffer buffer{};
    const std::optional<int32_t> r = exports.GetAdapterInfo(i, buffer.data());
    if (!r) return false;
    if (*r == -1) {
        table[i] = AdapterEntry{};
        return false;
    }
    const std::string portLabel = PortLabelFromAdapterInfo(buffer.data(), buffer.size());
    if (portLabel.empty()) return false;
    const std::string boardLabel = BoardLabel(ReadSerial(exports, i));
    const std::optional<int32_t> port = exports.GetPortNumber(i);
    table[i] = (port && *port >= 0) ? AdapterEntry{*port, portLabel} : AdapterEntry{};
    labels.portLabels[i] = portLabel;
    labels.boardLabels[i] = boardLabel;
    return true;
}

}  // namespace

bool PresenceCheck(ScanExports& exports, const FailureReporter& onFailure) {
    AdapterInfoBuffer buffer{};
    for (int32_t i = 0; i < kMaxAdapters; ++i) {
        try {
            if (ReadPortLabel(exports, i, buffer).empty()) continue;
            ReadSerial(exports, i);
            return true;
        } catch (const std::exception& failure) {
            onFailure(failure);
        }
    }
    return false;
}

ScanResult AdapterScan(ScanExports& exports, const FailureReporter& onFailure) {
    ScanResult result;
    ScanLabels labels;
    int found = 0;
    for (int32_t i = 0; i < kMaxAdapters; ++i) {
        labels.boardLabels[i] = std::to_string(i);
        labels.portLabels[i].clear();
        try {
            if (ScanIndex(exports, i, labels, result.table)) ++found;
        } catch (const std::exception& failure) {
            labels.boardLabels[i] = std::to_string(i);
            labels.portLabels[i].clear();
            onFailure(failure);
        }
    }
    if (found == 0) return result;
    result.found = CompactFound(labels, found);
    return result;
}

}  // namespace desk
