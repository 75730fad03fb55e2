// The board model behind the adapter tree: four board slots of up to four
// ports each, filled in order from slot 0. Window-free.
#ifndef ADAPTERDESK_BOARD_MODEL_H
#define ADAPTERDESK_BOARD_MODEL_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace desk {

constexpr int kBoardSlots = 4;
constexpr int kPortsPerBoard = 4;
constexpr int32_t kNoAdapter = -1;

struct PortSlot {
    bool used = false;
    std::string label;
    int32_t adapterIndex = kNoAdapter;
};

struct BoardSlot {
    bool used = false;
    std::string label;
    std::array<PortSlot, kPortsPerBoard> ports{};
};

// One port handed to AddBoard: its label and adapter index.
struct PortSpec {
    std::string label;
    int32_t adapterIndex = kNoAdapter;
};

class BoardModel {
public:
    // Every slot unused with an empty label; every port unused, empty, -1.
    void Empty();
    // Puts the board into the first unused slot. Returns false when all
    // four slots are taken (the board is dropped). Ports beyond four are
    // ignored.
    bool AddBoard(const std::string& label, const std::vector<PortSpec>& ports);
    const std::array<BoardSlot, kBoardSlots>& Slots() const { return slots_; }

private:
    std::array<BoardSlot, kBoardSlots> slots_{};
};

}  // namespace desk

#endif
