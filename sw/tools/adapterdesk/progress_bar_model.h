// The Flash Update page's progress bar as numbers: the page computes the
// position here and only hands the result to the control.
#pragma once

namespace desk {

class ProgressBarModel {
public:
    static constexpr int kDefaultMax = 100;

    void SetRange(int minimum, int maximum);
    void SetPos(int position);  // clamped into the range
    // Moves the bar forward by `delta`, stopping at the maximum: within one
    // operation the bar never runs backwards.
    void Advance(int delta);

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Pos() const { return pos_; }

private:
    int min_ = 0;
    int max_ = kDefaultMax;
    int pos_ = 0;
};

}  // namespace desk
