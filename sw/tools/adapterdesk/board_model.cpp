#include "board_model.h"

#include <algorithm>

namespace desk {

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

}  // namespace desk
