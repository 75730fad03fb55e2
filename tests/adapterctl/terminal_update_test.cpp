// update in-process on the built-in rig (--yes, so no question): the
// rehearsal runs first by default, and a failed rehearsal stops the real
// run before the board is touched (also when the working folder takes no
// file); --no-rehearse skips it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "commands.h"
#include "flash_layout.h"
#include "session.h"
#include "rig.h"
#include "sim_image_builder.h"
#include "transport.h"
#include "transport_sim.h"

namespace cv::ctl {
namespace {

namespace fs = std::filesystem;

void set_environment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

class TerminalUpdateTest : public testing::Test {
protected:
    void SetUp() override {
        cvsim::set_active_rig_for_tests(cvsim::make_default_rig());
        home_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("cv_terminal_update_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        fs::current_path(dir_);
        cvsim::ImageConfig image;  // the fiber board's, a newer firmware
        image.firmware = {3, 5, 0};
        const std::vector<std::uint8_t> bytes = cvsim::build_image(image);
        std::ofstream("fiber_romimage", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ctx_.inv.command = "update";
        ctx_.inv.yes = true;
        ctx_.inv.dir = dir_.string();
        ctx_.log = (dir_ / "run.log").string();
        ctx_.boards = board_inventory(session_);
    }
    void TearDown() override {
        set_environment("CV_REHEARSAL_FAULT", nullptr);
        fs::current_path(home_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        cvsim::set_active_rig_for_tests(nullptr);
    }

    std::vector<std::uint8_t> fiber_flash() {
        const std::uint8_t* data = cvsim::active_rig().board_of_device(0)->flash_data();
        return {data, data + kFlashSize};
    }
    bool backup_written() {
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename().string().rfind("flashbackup", 0) == 0) return true;
        return false;
    }

    fs::path home_;
    fs::path dir_;
    Session session_{sim_transport()};
    Context ctx_{session_};
};

TEST_F(TerminalUpdateTest, AFailedRehearsalStopsTheRealRun) {
    set_environment("CV_REHEARSAL_FAULT", "erase");
    const std::vector<std::uint8_t> before = fiber_flash();
    const Outcome outcome = update_command(ctx_, 0);
    EXPECT_EQ(outcome.result, -1);
    ASSERT_TRUE(outcome.fields.contains("rehearsal"));
    EXPECT_EQ(outcome.fields["rehearsal"]["result"], -1);
    EXPECT_NE(outcome.text.find("The rehearsal failed: the board was not changed."), std::string::npos);
    EXPECT_EQ(fiber_flash(), before);
    EXPECT_FALSE(backup_written());
}

TEST_F(TerminalUpdateTest, APassedRehearsalLetsTheRealRunGoOn) {
    const std::vector<std::uint8_t> before = fiber_flash();
    const Outcome outcome = update_command(ctx_, 0);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.fields["rehearsal"]["result"], 0);
    EXPECT_NE(fiber_flash(), before);
    EXPECT_TRUE(backup_written());
}

// The working folder removed under the program (its current directory
// gone): the rehearsal says the real run's backup would have nowhere to go,
// and the run stops there with 16, the board and the image folder as they were.
TEST_F(TerminalUpdateTest, AWorkingFolderThatTakesNoFileStopsTheRunWithSixteen) {
    for (const bool rehearse_only : {false, true}) {
        SCOPED_TRACE(rehearse_only ? "--rehearse" : "default rehearsal");
        const fs::path gone = dir_ / "gone";
        fs::create_directories(gone);
        fs::current_path(gone);
        std::error_code error;
        if (!fs::remove(gone, error)) {  // Windows keeps a folder in use
            fs::current_path(dir_);
            GTEST_SKIP() << "the working folder cannot be removed while in use here";
        }
        ctx_.inv.rehearse = rehearse_only;
        const std::vector<std::uint8_t> before = fiber_flash();
        const Outcome outcome = update_command(ctx_, 0);
        fs::current_path(dir_);
        EXPECT_EQ(outcome.result, 16);
        ASSERT_TRUE(outcome.fields.contains("rehearsal"));
        EXPECT_EQ(outcome.fields["rehearsal"]["result"], 0);  // the flow itself would pass
        EXPECT_EQ(outcome.fields["rehearsal"]["working_directory_writable"], false);
        EXPECT_NE(outcome.text.find("  but the working directory takes no new file\n"), std::string::npos)
            << outcome.text;
        EXPECT_EQ(outcome.text.find("The rehearsal failed: the board was not changed.\n") != std::string::npos,
                  !rehearse_only)
            << outcome.text;
        EXPECT_EQ(fiber_flash(), before);
        EXPECT_FALSE(backup_written());
    }
}

TEST_F(TerminalUpdateTest, NoRehearseSkipsIt) {
    set_environment("CV_REHEARSAL_FAULT", "erase");  // reaches the rehearsal only
    ctx_.inv.no_rehearse = true;
    const Outcome outcome = update_command(ctx_, 0);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_FALSE(outcome.fields.contains("rehearsal"));
}

}  // namespace
}  // namespace cv::ctl
