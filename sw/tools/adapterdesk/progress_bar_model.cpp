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
    const long long span = static_cast<long long>(max_) - min_;
    long long next = static_cast<long long>(pos_) + delta;
    if (span <= 0) {
        pos_ = min_;
        return;
    }
    if (next > max_) next = min_ + (next - min_) % span;
    pos_ = static_cast<int>(std::max<long long>(next, min_));
}

}  // namespace desk
