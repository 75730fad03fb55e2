// No adapter answers: without a simulated rig the library talks to the
// driver, whose devices do not exist here.
#include <gtest/gtest.h>

#include "adapter_scan.h"
#include "gui_harness.h"
#include "resource.h"

namespace {

using gui::DeskHarness;

class NoAdapterTest : public testing::Test {
protected:
    static void SetUpTestSuite() { gui::SetEnv("CV_NIC_SIM", ""); }
    DeskHarness desk;
};

TEST_F(NoAdapterTest, SaysSoOnceAndStillShowsThePages) {
    EXPECT_EQ(desk.Messages().Texts(), std::vector<std::wstring>{L"No Corvel NIC found"});
    EXPECT_TRUE(desk.Nodes().empty());
    EXPECT_EQ(desk.Window().Tabs().PageCount(), 3);
    EXPECT_TRUE(IsWindowVisible(desk.Page(0)));
    EXPECT_FALSE(desk.Window().PresenceCheck());
    EXPECT_EQ(desk.Window().CurrentSelection().device, -1);
}

TEST_F(NoAdapterTest, TabChangesShowEachPage) {
    for (int t : {1, 2, 0}) {
        desk.ClickTab(t);
        EXPECT_TRUE(IsWindowVisible(desk.Page(t))) << t;
    }
    EXPECT_TRUE(DeskHarness::Screenshot(gui::ScreenshotDir() + "/no_adapter.bmp"));
}

}  // namespace
