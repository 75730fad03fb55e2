/*
 * Scans adapter indices 0 to kMaxAdapters-1 through the library's exported functions. Each index
 * yields a port label from its adapter-info buffer, a serial from its board summary, and a port
 * number. scan_adapters fills the adapter table and per-index label arrays, then compact_found
 * packs the indices that produced labels to the front. An exception from any index is passed to
 * messages.binding_failure with its text, and the scan goes on with the next index. presence_check
 * stops at the first index whose port label is not empty.
 */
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

std::string port_label_from_adapter_info(const std::uint8_t* buffer, std::size_t size) {
    return narrow_bytes(text_field({buffer, size}, kPortLabelOffset, kPortLabelMax));
}

std::string serial_from_board_summary(const std::uint8_t* buffer, std::size_t size) {
    return narrow_bytes(text_field({buffer, size}, kSerialOffset, kSerialMax));
}

// An empty serial still gives the bare prefix, which compact_found treats as a found board.
std::string board_label_for(const std::string& serial) { return kBoardPrefix + serial; }

namespace {

using AdapterInfoBuffer = std::array<std::uint8_t, kAdapterInfoBufferSize>;

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string read_port_label(const LibraryExports& exports, std::int32_t index, AdapterInfoBuffer& buffer) {
    buffer.fill(0);
    // The export's result is ignored here. The buffer is zeroed first, so a failed call yields an
    // empty label.
    exports.GetAdapterInfo(exports.context, index, buffer.data());
    return port_label_from_adapter_info(buffer.data(), buffer.size());
}

// Serial number from the board summary record; empty when GetBoardInfo is
// missing.
std::string read_serial(const LibraryExports& exports, std::int32_t index) {
    std::array<std::uint8_t, kBoardInfoBufferSize> board_info{};
    std::array<std::uint8_t, kBoardSummaryBufferSize> board_summary{};
    // A failed or unavailable GetBoardInfo gives an empty serial rather than an error.
    if (!exports.GetBoardInfo(exports.context, index, board_info.data(), board_summary.data())) return {};
    return serial_from_board_summary(board_summary.data(), board_summary.size());
}

// Scans one index; returns true when it was found. Labels are written only
// once the whole index has been processed, so a failure leaves the index
// as not found.
bool scan_one_index(const LibraryExports& exports, std::int32_t i, ScanLabels& labels, AdapterTable& table) {
    AdapterInfoBuffer buffer{};
    const ExportResult r = exports.GetAdapterInfo(exports.context, i, buffer.data());
    // When the export gives no result the table entry is left untouched. A value of -1 clears the
    // entry.
    if (!r) return false;
    if (*r == -1) {
        table[i] = AdapterEntry{};
        return false;
    }
    const std::string port_label = port_label_from_adapter_info(buffer.data(), buffer.size());
    if (port_label.empty()) return false;
    const std::string board_label = board_label_for(read_serial(exports, i));
    const ExportResult port = exports.GetPortNumber(exports.context, i);
    // A port number that is missing or negative still leaves the labels recorded and the index
    // counted as found, but with an empty table entry.
    table[i] = (port && *port >= 0) ? AdapterEntry{*port, port_label} : AdapterEntry{};
    labels.port_labels[i] = port_label;
    labels.board_labels[i] = board_label;
    return true;
}

}  // namespace

FoundList compact_found(const ScanLabels& labels, int found_count) {
    FoundList found;
    found.count = found_count;
    int j = 0;
    for (int k = 0; k < kMaxAdapters; ++k) {
        // An index is kept when its board label has the prefix or its port label is non-empty.
        // Kept entries are packed in index order and carry their original index `k`, while `count`
        // comes from the scan's own tally.
        if (starts_with(labels.board_labels[k], kBoardPrefix) || !labels.port_labels[k].empty()) {
            found.entries[j++] = FoundEntry{labels.board_labels[k], labels.port_labels[k], k};
        }
    }
    return found;
}

bool presence_check(const LibraryExports& exports, const FailureMessages& messages) {
    AdapterInfoBuffer buffer{};
    for (std::int32_t i = 0; i < kMaxAdapters; ++i) {
        try {
            if (read_port_label(exports, i, buffer).empty()) continue;
            // The serial is read only to exercise the board-info export, and the value is
            // discarded. An exception from either read is reported, and the next index is tried.
            read_serial(exports, i);
            return true;
        } catch (const std::exception& failure) {
            messages.binding_failure(messages.context, failure.what());
        }
    }
    return false;
}

ScanResult scan_adapters(const LibraryExports& exports, const FailureMessages& messages) {
    ScanResult result;
    ScanLabels labels;
    int found = 0;
    for (std::int32_t i = 0; i < kMaxAdapters; ++i) {
        // Each index starts from its number as the board label and an empty port label. The catch
        // restores these, so an index that throws keeps no labels from a partial scan.
        labels.board_labels[i] = std::to_string(i);
        labels.port_labels[i].clear();
        try {
            if (scan_one_index(exports, i, labels, result.table)) ++found;
        } catch (const std::exception& failure) {
            labels.board_labels[i] = std::to_string(i);
            labels.port_labels[i].clear();
            messages.binding_failure(messages.context, failure.what());
        }
    }
    // With nothing found, `found` keeps its default and only the table is returned.
    if (found == 0) return result;
    result.found = compact_found(labels, found);
    return result;
}

}  // namespace desk
