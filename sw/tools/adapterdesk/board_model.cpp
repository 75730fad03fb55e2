#include "board_model.h"

#include <algorithm>

namespace desk {

namespace {

constexpr int kQuadPorts = 4;
constexpr int kDualPorts = 2;
constexpr int kSinglePort = 1;

// Board label of entry x; empty for an entry past the list.
const std::string& LabelAt(const FoundList& found, int x) {
    static const std::string kEmpty;
    return x < kMaxAdapters ? found.entries[x].boardLabel : kEmpty;
}

int PortCountAt(const FoundList& found, int x) {
    const std::string& label = LabelAt(found, x);
    if (label != LabelAt(found, x + 1)) return kSinglePort;
    return label == LabelAt(found, x + 3) ? kQuadPorts : kDualPorts;
}

}  // namespace

void BoardModel::Empty() { slots_ = {}; }

bool BoardModel::AddBoard(const std::string& label, const std::vector<PortSpec>& ports) {
    auto slot = std::find_if(slots_.begin(), slots_.end(), [](const BoardSlot& s) { return !s.used; });
    if (slot == slots_.end()) return false;
    *slot = BoardSlot{};
    slot->used = true;
    slot->label = label;
    const std::size_t count = std::min(ports.size(), slot->ports.size());
    for (std::size_t q = 0; q < count; ++q) {
        slot->ports[q] = PortSlot{true, ports[q].label, ports[q].adapterIndex};
    }
    return true;
}

std::vector<BoardGroup> GroupBoards(const FoundList& found) {
    std::vector<BoardGroup> boards;
    for (int x = 0; x < found.count && x < kMaxAdapters;) {
        const int ports = PortCountAt(found, x);
        boards.push_back(BoardGroup{found.entries[x].boardLabel, ports, x});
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

namespace {
constexpr std::uint32_t kLowMask = 0xFFFF;
constexpr int kHighShift = 16;
constexpr const char* kBoardMarker = "Board";
}  // namespace

std::uint32_t EncodeItemData(int position, std::int32_t adapterIndex) {
    return (static_cast<std::uint32_t>(position) & kLowMask) |
           ((static_cast<std::uint32_t>(adapterIndex) & kLowMask) << kHighShift);
}

int ItemPosition(std::uint32_t itemData) { return static_cast<int>(itemData & kLowMask); }

std::int32_t ItemAdapterIndex(std::uint32_t itemData) { return static_cast<std::int32_t>(itemData) >> kHighShift; }

std::uint32_t BoardItemData(const BoardModel& model, int slot) {
    const PortSlot& first = model.Slots()[slot].ports[0];
    return EncodeItemData(slot, first.used ? first.adapterIndex : kNoAdapter);
}

std::uint32_t PortItemData(const BoardModel& model, int slot, int port) {
    return EncodeItemData(port, model.Slots()[slot].ports[port].adapterIndex);
}

Selection SelectionFromNode(const std::string& nodeText, std::uint32_t itemData,
                            std::optional<std::uint32_t> parentItemData) {
    Selection s;
    s.iDevice = ItemAdapterIndex(itemData);
    if (nodeText.find(kBoardMarker) != std::string::npos) {
        s.iBoard = ItemPosition(itemData);
        s.iPort = -1;
    } else {
        s.iBoard = ItemPosition(parentItemData.value_or(itemData));
        s.iPort = ItemPosition(itemData);
    }
    return s;
}

}  // namespace desk
