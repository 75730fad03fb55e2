#include "centred_placement.h"

#include <algorithm>

namespace desk {

namespace {

// Start of a span of `size` centred over [ownerStart, ownerEnd), kept
// inside [areaStart, areaEnd) where it fits, else at areaStart.
int CentredStart(int ownerStart, int ownerEnd, int size, int areaStart, int areaEnd) {
    const int centred = ownerStart + (ownerEnd - ownerStart - size) / 2;
    return std::max(std::min(centred, areaEnd - size), areaStart);
}

}  // namespace

ScreenPoint CentredOver(const ScreenRect& owner, int width, int height, const ScreenRect& workArea) {
    return {CentredStart(owner.left, owner.right, width, workArea.left, workArea.right),
            CentredStart(owner.top, owner.bottom, height, workArea.top, workArea.bottom)};
}

}  // namespace desk
