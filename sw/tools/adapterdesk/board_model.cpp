/*
 * Turns the found list into the board model and packs and unpacks the 32-bit data stored with each
 * tree node. group_boards splits consecutive found entries into boards by comparing board labels,
 * and fill_board_model puts each board, with its ports' scan indices, into the model.
 * board_item_data and port_item_data pack a slot or port position together with an adapter index.
 * selection_from_node later unpacks a selected node's data, and its parent's, into a Selection.
 */
#include "board_model.h"

#include <algorithm>

namespace desk {

namespace {

constexpr int kQuadPorts = 4;
constexpr int kDualPorts = 2;
constexpr int kSinglePort = 1;

// Board label of entry x; empty for an entry past the list.
const std::string& label_at(const FoundList& found, int x) {
    static const std::string kEmpty;
    return x < kMaxAdapters ? found.entries[x].board_label : kEmpty;
}

// Example: board labels A,A,A,A from x give 4 ports, A,A,B give 2, and A,B give 1. Entries past
// the found count hold empty labels and are compared like any others.
int port_count_at(const FoundList& found, int x) {
    const std::string& label = label_at(found, x);
    if (label != label_at(found, x + 1)) return kSinglePort;
    return label == label_at(found, x + 3) ? kQuadPorts : kDualPorts;
}

}  // namespace

void BoardModel::clear() { slots_ = {}; }

bool BoardModel::add_board(const std::string& label, const std::vector<PortSpec>& ports) {
    // The first unused slot wins, so boards fill slots 0 to 3 in the order they are added.
    auto slot = std::find_if(slots_.begin(), slots_.end(), [](const BoardSlot& s) { return !s.used; });
    if (slot == slots_.end()) return false;
    *slot = BoardSlot{};
    slot->used = true;
    slot->label = label;
    // Ports beyond the four slots of a board are dropped here rather than overrunning the port
    // array.
    const std::size_t count = std::min(ports.size(), slot->ports.size());
    for (std::size_t q = 0; q < count; ++q) {
        slot->ports[q] = PortSlot{true, ports[q].label, ports[q].adapter_index};
    }
    return true;
}

std::vector<BoardGroup> group_boards(const FoundList& found) {
    std::vector<BoardGroup> boards;
    // x advances by the port count it just found, so each entry belongs to exactly one group.
    for (int x = 0; x < found.count && x < kMaxAdapters;) {
        const int ports = port_count_at(found, x);
        boards.push_back(BoardGroup{found.entries[x].board_label, ports, x});
        x += ports;
    }
    return boards;
}

void fill_board_model(const FoundList& found, BoardModel& model) {
    model.clear();
    for (const BoardGroup& board : group_boards(found)) {
        std::vector<PortSpec> ports;
        for (int q = 0; q < board.port_count; ++q) {
            const FoundEntry& entry = found.entries[board.first_entry + q];
            ports.push_back(PortSpec{entry.port_label, entry.scan_index});
        }
        // The return value is ignored, so a fifth board or later one is dropped without notice.
        model.add_board(board.label, ports);
    }
}

namespace {
constexpr std::uint32_t kLowMask = 0xFFFF;
constexpr int kHighShift = 16;
constexpr const char* kBoardMarker = "Board";
}  // namespace

// Only the low 16 bits of each value survive. Example: position 1 with adapter index 5 gives
// 0x00050001.
std::uint32_t encode_item_data(int position, std::int32_t adapter_index) {
    return (static_cast<std::uint32_t>(position) & kLowMask) |
           ((static_cast<std::uint32_t>(adapter_index) & kLowMask) << kHighShift);
}

int item_position(std::uint32_t item_data) { return static_cast<int>(item_data & kLowMask); }

// Example: encode_item_data(2, -1) gives 0xFFFF0002, which reads back as position 2 and adapter
// index -1. The cast to signed before the shift is what turns the high half back into -1.
std::int32_t item_adapter_index(std::uint32_t item_data) { return static_cast<std::int32_t>(item_data) >> kHighShift; }

std::uint32_t board_item_data(const BoardModel& model, int slot) {
    const PortSlot& first = model.slots()[slot].ports[0];
    // A board node carries the adapter index of its first port, so selecting a board still gives a
    // device to query.
    return encode_item_data(slot, first.used ? first.adapter_index : kNoAdapter);
}

std::uint32_t port_item_data(const BoardModel& model, int slot, int port) {
    return encode_item_data(port, model.slots()[slot].ports[port].adapter_index);
}

Selection selection_from_node(const std::string& node_text, std::uint32_t item_data,
                              std::optional<std::uint32_t> parent_item_data) {
    Selection s;
    s.device = item_adapter_index(item_data);
    if (node_text.find(kBoardMarker) != std::string::npos) {
        s.board = item_position(item_data);
        s.port = -1;
    } else {
        // The port's own data supplies the device and port position. The board slot comes from the
        // parent's low half.
        s.board = item_position(parent_item_data.value_or(item_data));
        s.port = item_position(item_data);
    }
    return s;
}

}  // namespace desk
