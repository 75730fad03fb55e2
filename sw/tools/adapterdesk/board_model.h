// The board model behind the adapter tree: four board slots of up to four
// ports, filled from the found list; the item data stored with every tree
// node and the selection record computed from the selected node.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adapter_scan.h"

namespace desk {

constexpr int kBoardSlots = 4;
constexpr int kPortsPerBoard = 4;

struct PortSlot {
    bool used = false;
    std::string label;
    std::int32_t adapter_index = kNoAdapter;
};

struct BoardSlot {
    bool used = false;
    std::string label;
    std::array<PortSlot, kPortsPerBoard> ports{};
};

// One port handed to add_board: its label and adapter index.
struct PortSpec {
    std::string label;
    std::int32_t adapter_index = kNoAdapter;
};

// Four board slots of up to four ports each, filled in order from slot 0.
class BoardModel {
public:
    // Every slot unused with an empty label; every port unused, empty, -1.
    void clear();
    // Puts the board into the first unused slot. Returns false when all
    // four slots are taken (the board is dropped). Ports beyond four are
    // ignored.
    bool add_board(const std::string& label, const std::vector<PortSpec>& ports);
    const std::array<BoardSlot, kBoardSlots>& slots() const { return slots_; }

private:
    std::array<BoardSlot, kBoardSlots> slots_{};
};

// One board of the found list: its label, port count and first entry.
struct BoardGroup {
    std::string label;
    int port_count = 0;
    int first_entry = 0;
};

// Consecutive entries with one board label form a board: 4 ports when
// entries x, x+1 and x+3 agree, 2 when x and x+1 agree, else 1.
std::vector<BoardGroup> group_boards(const FoundList& found);

// Empties the model and adds the boards of the found list; a port's adapter
// index is the scan index it was found at, not its position in the list, so
// that a gap in the device numbers (device 1 absent, say) cannot make one
// port's calls reach another port.
void fill_board_model(const FoundList& found, BoardModel& model);

// The 32-bit value stored with every tree node: a 16-bit position in the
// low half (board slot or port position) and a signed 16-bit adapter index
// in the high half (0xFFFF reads back as -1).
std::uint32_t encode_item_data(int position, std::int32_t adapter_index);
// Low half as an unsigned number.
int item_position(std::uint32_t item_data);
// High half as a signed number (arithmetic shift right by 16).
std::int32_t item_adapter_index(std::uint32_t item_data);

// Board node of slot s: (s, adapter index of port 0 or -1 when unused).
std::uint32_t board_item_data(const BoardModel& model, int slot);
// Port node for port q of slot s: (q, the port's adapter index).
std::uint32_t port_item_data(const BoardModel& model, int slot, int port);

// The selection record: the main window computes it from the selected tree
// node and copies it into each page.
struct Selection {
    std::int32_t board = -1;   // board slot
    std::int32_t port = -1;    // port position within the board; -1 for a board node
    std::int32_t device = -1;  // adapter index passed to the exports
};

// A node whose text contains "Board" is a board node; every other node is a
// port node whose board slot comes from its parent (or from itself when it
// has no parent).
Selection selection_from_node(const std::string& node_text, std::uint32_t item_data,
                              std::optional<std::uint32_t> parent_item_data);

}  // namespace desk
