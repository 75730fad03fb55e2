// Placement of the restart prompt: centred over the main window, kept on
// the screen's work area.
#include <gtest/gtest.h>

#include <string>

#include "centred_placement.h"

namespace {

using desk::ScreenRect;

// The owner rectangle is left, top, right and bottom; width and height are the prompt's size; x
// and y are the expected top-left corner.
struct PlacementCase {
    const char* name;
    ScreenRect owner;
    int width, height;
    int x, y;
};

// The work area is 1280 by 1000 from the origin; every result must keep the prompt inside it.
constexpr ScreenRect kWorkArea{0, 0, 1280, 1000};

class CentredPlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(CentredPlacementTest, PlacesTheTopLeftCorner) {
    const PlacementCase& c = GetParam();
    const desk::ScreenPoint at = desk::centred_over(c.owner, c.width, c.height, kWorkArea);
    EXPECT_EQ(at.x, c.x);
    EXPECT_EQ(at.y, c.y);
}

// Worked cases: owner 100..900 has its centre at 500, minus half of 400 gives 300. An owner
// reaching 1600 puts the centre at 1300, and 1300 - 200 = 1100 is clamped to 1280 - 400 = 880. The
// 101-wide owner gives (101 - 50) / 2, rounded down to 25. A prompt larger than the work area
// lands at 0, 0.
INSTANTIATE_TEST_SUITE_P(
    Desk, CentredPlacementTest,
    testing::Values(
        PlacementCase{"CentredOverTheOwner", {100, 50, 900, 650}, 400, 200, 300, 250},
        PlacementCase{"OddRemainderRoundsTowardTheOwnersStart", {0, 0, 101, 101}, 50, 50, 25, 25},
        PlacementCase{"OwnerPastTheRightAndBottomEdges", {1000, 900, 1600, 1300}, 400, 200, 880, 800},
        PlacementCase{"OwnerPastTheLeftAndTopEdges", {-500, -300, 100, 100}, 400, 200, 0, 0},
        PlacementCase{"LargerThanTheWorkArea", {100, 100, 500, 500}, 1500, 1200, 0, 0},
        PlacementCase{"SmallOwnerStillCentres", {600, 400, 700, 450}, 400, 200, 450, 325}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

}  // namespace
