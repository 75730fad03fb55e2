#include "adapter_scan.h"

#include <array>
#include <exception>

#include "record_fields.h"

namespace desk {

namespace {
constexpr std::size_t kPortLabelOffset = 8;
constexpr std::size_t kPortLabelMax = 255;
constexpr std::size_t kSerialOffset = 0;
constexpr std::size_t kSerialMax = 32;
}  // namespace

std::string PortLabelFromAdapterInfo(const std::uint8_t* buffer, std::size_t size) {
    return NarrowBytes(TextField({buffer, size}, kPortLabelOffset, kPortLabelMax));
}

std::string SerialFromBoardSummary(const std::uint8_t* buffer, std::size_t size) {
    return NarrowBytes(TextField({buffer, size}, kSerialOffset, kSerialMax));
}

std::string BoardLabel(const std::string& serial) { return kBoardPrefix + serial; }

namespace {

using AdapterInfoBuffer = std::array<std::uint8_t, kAdapterInfoBufferSize>;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string ReadPortLabel(const LibraryExports& exports, std::int32_t index, AdapterInfoBuffer& buffer) {
    buffer.fill(0);
    exports.GetAdapterInfo(exports.context, index, buffer.data());
    return PortLabelFromAdapterInfo(buffer.data(), buffer.size());
}

// Serial number from the board summary record; empty when GetBoardInfo is
// missing.
std::string ReadSerial(const LibraryExports& exports, std::int32_t index) {
    std::array<std::uint8_t, kBoardInfoBufferSize> caInfo{};
    std::array<std::uint8_t, kBoardSummaryBufferSize> caCorvelInfo{};
    if (!exports.GetBoardInfo(exports.context, index, caInfo.data(), caCorvelInfo.data())) return {};
    return SerialFromBoardSummary(caCorvelInfo.data(), caCorvelInfo.size());
}

// Scans one index; returns true when it was found. Labels are written only
// once the whole index has been processed, so a failure leaves the index
// as not found.
bool ScanIndex(const LibraryExports& exports, std::int32_t i, ScanLabels& labels, AdapterTable& table) {
    AdapterInfoBuffer buffer{};
    const ExportResult r = exports.GetAdapterInfo(exports.context, i, buffer.data());
    if (!r) return false;
    if (*r == -1) {
        table[i] = AdapterEntry{};
        return false;
    }
    const std::string portLabel = PortLabelFromAdapterInfo(buffer.data(), buffer.size());
    if (portLabel.empty()) return false;
    const std::string boardLabel = BoardLabel(ReadSerial(exports, i));
    const ExportResult port = exports.GetPortNumber(exports.context, i);
    table[i] = (port && *port >= 0) ? AdapterEntry{*port, portLabel} : AdapterEntry{};
    labels.portLabels[i] = portLabel;
    labels.boardLabels[i] = boardLabel;
    return true;
}

}  // namespace

FoundList CompactFound(const ScanLabels& labels, int foundCount) {
    FoundList found;
    found.count = foundCount;
    int j = 0;
    for (int k = 0; k < kMaxAdapters; ++k) {
        if (StartsWith(labels.boardLabels[k], kBoardPrefix) || !labels.portLabels[k].empty()) {
            found.entries[j++] = FoundEntry{labels.boardLabels[k], labels.portLabels[k], k};
        }
    }
    return found;
}

bool PresenceCheck(const LibraryExports& exports, const FailureMessages& messages) {
    AdapterInfoBuffer buffer{};
    for (std::int32_t i = 0; i < kMaxAdapters; ++i) {
        try {
            if (ReadPortLabel(exports, i, buffer).empty()) continue;
            ReadSerial(exports, i);
            return true;
        } catch (const std::exception& failure) {
            messages.BindingFailure(messages.context, failure.what());
        }
    }
    return false;
}

ScanResult AdapterScan(const LibraryExports& exports, const FailureMessages& messages) {
    ScanResult result;
    ScanLabels labels;
    int found = 0;
    for (std::int32_t i = 0; i < kMaxAdapters; ++i) {
        labels.boardLabels[i] = std::to_string(i);
        labels.portLabels[i].clear();
        try {
            if (ScanIndex(exports, i, labels, result.table)) ++found;
        } catch (const std::exception& failure) {
            labels.boardLabels[i] = std::to_string(i);
            labels.portLabels[i].clear();
            messages.BindingFailure(messages.context, failure.what());
        }
    }
    if (found == 0) return result;
    result.found = CompactFound(labels, found);
    return result;
}

}  // namespace desk
