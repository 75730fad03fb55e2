// What the start-up scan leaves behind: the adapter table (port number and
// port label per scan index) and the found list of (board label, port
// label), plus the grouping of the found list into boards. Window-free.
#ifndef ADAPTERDESK_FOUND_LIST_H
#define ADAPTERDESK_FOUND_LIST_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "board_model.h"

namespace desk {

constexpr int kMaxAdapters = 16;

struct AdapterEntry {
    int32_t portNumber = -1;  // -1: unknown
    std::string portLabel;    // empty: unknown
};
using AdapterTable = std::array<AdapterEntry, kMaxAdapters>;

struct FoundEntry {
    std::string boardLabel;
    std::string portLabel;
    // The index the scan found the adapter at: the library's adapter index
    // for this port (its device number), which every later call passes.
    int32_t scanIndex = kNoAdapter;
};

struct FoundList {
    std::array<FoundEntry, kMaxAdapters> entries{};
    int count = 0;  // N: adapters found by the scan
};

// Per-index labels as the scan leaves them: board label "Board#<serial>"
// for a found index (its index in decimal otherwise), port label non-empty
// for a found index.
struct ScanLabels {
    std::array<std::string, kMaxAdapters> boardLabels{};
    std::array<std::string, kMaxAdapters> portLabels{};
};

// Keeps, in index order, every index whose board label begins with
// "Board#" or whose port label is not empty, with the index it was found at.
FoundList CompactFound(const ScanLabels& labels, int foundCount);

// One board of the found list: its label, port count and first entry.
struct BoardGroup {
    std::string label;
    int portCount = 0;
    int firstEntry = 0;
};

// Consecutive entries with one board label form a board: 4 ports when
// entries x, x+1 and x+3 agree, 2 when x and x+1 agree, else 1.
std::vector<BoardGroup> GroupBoards(const FoundList& found);

// Empties the model and adds the boards of the found list; a port's adapter
// index is the scan index it was found at, not its position in the list, so
// that a gap in the device numbers (device 1 absent, say) cannot make one
// port's calls reach another port.
void FillBoardModel(const FoundList& found, BoardModel& model);

}  // namespace desk

#endif
