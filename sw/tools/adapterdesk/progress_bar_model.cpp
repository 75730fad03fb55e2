/*
 * Keeps the bar's position inside [min, max] on every change, so the control is only ever handed
 * an in-range value.
 */
#include "progress_bar_model.h"

#include <algorithm>

namespace desk {

void ProgressBarModel::SetRange(int minimum, int maximum) {
    min_ = minimum;
    max_ = std::max(minimum, maximum);
    pos_ = std::clamp(pos_, min_, max_);
}

void ProgressBarModel::SetPos(int position) { pos_ = std::clamp(position, min_, max_); }

void ProgressBarModel::Advance(int delta) {
    // Adds in long long so a large delta cannot overflow int before the clamp.
    const long long next = static_cast<long long>(pos_) + delta;
    pos_ = static_cast<int>(std::clamp<long long>(next, min_, max_));
}

}  // namespace desk
