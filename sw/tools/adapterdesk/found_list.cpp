/*
 * Turns the per-index labels of the start-up scan into the found list and then into boards.
 * CompactFound keeps the found indices in order, with their scan index. GroupBoards splits the
 * found list into boards by comparing board labels at fixed offsets. FillBoardModel rebuilds the
 * board model from those groups, giving each port the scan index as its adapter index.
 */
#include "found_list.h"

namespace desk {

namespace {

constexpr const char* kBoardPrefix = "Board#";
constexpr int kQuadPorts = 4;
constexpr int kDualPorts = 2;
constexpr int kSinglePort = 1;

// Searching backwards from position 0 matches only at the start, so this is a prefix test.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Board label of entry x; empty for an entry past the list.
const std::string& LabelAt(const FoundList& found, int x) {
    static const std::string kEmpty;
    // An index of kMaxAdapters or more gives the empty label instead of reading past the array.
    return x < kMaxAdapters ? found.entries[x].boardLabel : kEmpty;
}

int PortCountAt(const FoundList& found, int x) {
    const std::string& label = LabelAt(found, x);
    if (label != LabelAt(found, x + 1)) return kSinglePort;
    // Labels A,A,A,A give 4 ports, A,A,B,B give 2, and A,B gives 1. Entry x+2 is not compared.
    return label == LabelAt(found, x + 3) ? kQuadPorts : kDualPorts;
}

}  // namespace

FoundList CompactFound(const ScanLabels& labels, int foundCount) {
    FoundList found;
    found.count = foundCount;
    int j = 0;
    // `j` counts the kept entries, while `count` stays the scan's foundCount.
    for (int k = 0; k < kMaxAdapters; ++k) {
        if (StartsWith(labels.boardLabels[k], kBoardPrefix) || !labels.portLabels[k].empty()) {
            found.entries[j++] = FoundEntry{labels.boardLabels[k], labels.portLabels[k], k};
        }
    }
    return found;
}

std::vector<BoardGroup> GroupBoards(const FoundList& found) {
    std::vector<BoardGroup> boards;
    for (int x = 0; x < found.count && x < kMaxAdapters;) {
        const int ports = PortCountAt(found, x);
        boards.push_back(BoardGroup{found.entries[x].boardLabel, ports, x});
        // The next board starts right after this one's ports, so entries inside a board are never
        // grouped again.
        x += ports;
    }
    return boards;
}

void FillBoardModel(const FoundList& found, BoardModel& model) {
    model.Empty();
    for (const BoardGroup& board : GroupBoards(found)) {
        std::vector<PortSpec> ports;
        for (int q = 0; q < board.portCount; ++q) {
            const FoundEntry& entry = found.entries[board.firstEntry + q];
            ports.push_back(PortSpec{entry.portLabel, entry.scanIndex});
        }
        model.AddBoard(board.label, ports);
    }
}

}  // namespace desk
