// Where the restart prompt goes: centred over its owner window, kept
// inside the work area.
#pragma once

namespace desk {

// A rectangle in screen coordinates; right and bottom are exclusive.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// Top-left corner of a `width` x `height` window centred over `owner`,
// moved as little as needed to lie inside `work_area`; a window larger than
// the work area keeps its top-left corner in it.
ScreenPoint centred_over(const ScreenRect& owner, int width, int height, const ScreenRect& work_area);

}  // namespace desk
