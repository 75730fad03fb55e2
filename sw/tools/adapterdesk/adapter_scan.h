// The start-up scans over adapter indices 0..15: the presence check, the
// adapter table (port number and label per index) and the found list of
// board and port labels, with the labels read from the library's records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "library_calls.h"

namespace desk {

inline constexpr std::size_t kAdapterInfoBufferSize = 1024;
inline constexpr std::size_t kBoardInfoBufferSize = 2048;     // the board information record
inline constexpr std::size_t kBoardSummaryBufferSize = 1024;  // the board summary record
inline constexpr const char* kBoardPrefix = "Board#";

// Port label (sFriendlyName): offset 8 of the adapter-information record,
// at most 255 characters.
std::string port_label_from_adapter_info(const std::uint8_t* buffer, std::size_t size);
// Board serial number: offset 0 of the board summary record, at most 32.
std::string serial_from_board_summary(const std::uint8_t* buffer, std::size_t size);
// "Board#" followed by the serial number.
std::string board_label_for(const std::string& serial);

constexpr int kMaxAdapters = 16;
constexpr std::int32_t kNoAdapter = -1;

struct AdapterEntry {
    std::int32_t port_number = -1;  // -1: unknown
    std::string port_label;         // empty: unknown
};
using AdapterTable = std::array<AdapterEntry, kMaxAdapters>;

struct FoundEntry {
    std::string board_label;
    std::string port_label;
    // The index the scan found the adapter at: the library's adapter index
    // for this port (its device number), which every later call passes.
    std::int32_t scan_index = kNoAdapter;
};

struct FoundList {
    std::array<FoundEntry, kMaxAdapters> entries{};
    int count = 0;  // N: adapters found by the scan
};

// Per-index labels as the scan leaves them: board label "Board#<serial>"
// for a found index (its index in decimal otherwise), port label non-empty
// for a found index.
struct ScanLabels {
    std::array<std::string, kMaxAdapters> board_labels{};
    std::array<std::string, kMaxAdapters> port_labels{};
};

// Keeps, in index order, every index whose board label begins with
// "Board#" or whose port label is not empty, with the index it was found at.
FoundList compact_found(const ScanLabels& labels, int found_count);

// True as soon as one index in 0..15 gives a non-empty port label. A
// failure caught at an index is reported as a binding failure.
bool presence_check(const LibraryExports& exports, const FailureMessages& messages);

struct ScanResult {
    AdapterTable table{};
    FoundList found{};  // found.count == 0: no adapter found
};

// The start-up adapter scan over indices 0..15; a failure caught at an
// index is reported and leaves that index as not found.
ScanResult scan_adapters(const LibraryExports& exports, const FailureMessages& messages);

}  // namespace desk
