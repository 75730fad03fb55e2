#include "centred_placement.h"

#include <algorithm>

namespace desk {

namespace {

// Start of a span of `size` centred over [owner_start, owner_end), kept
// inside [area_start, area_end) where it fits, else at area_start.
int centred_start(int owner_start, int owner_end, int size, int area_start, int area_end) {
    const int centred = owner_start + (owner_end - owner_start - size) / 2;
    return std::max(std::min(centred, area_end - size), area_start);
}

}  // namespace

ScreenPoint centred_over(const ScreenRect& owner, int width, int height, const ScreenRect& work_area) {
    return {centred_start(owner.left, owner.right, width, work_area.left, work_area.right),
            centred_start(owner.top, owner.bottom, height, work_area.top, work_area.bottom)};
}

}  // namespace desk
