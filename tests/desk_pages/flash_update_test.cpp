// The Flash Update page's stage display, bar arithmetic and update rules.
#include <gtest/gtest.h>

#include <vector>

#include "flash_update_rules.h"
#include "update_progress.h"

namespace desk {
namespace {

TEST(UpdateStageText, NamesTheStageOutOfNine) {
    EXPECT_EQ(update_stage_text(3), L"( Updating : stage 3 of 9 stages ):- Calculating MD5");
    EXPECT_EQ(update_stage_text(0), L"( Updating : stage 0 of 9 stages ):- Init");
    EXPECT_EQ(update_stage_text(2), L"( Updating : stage 2 of 9 stages ):- Copying reserved area");
    EXPECT_EQ(update_stage_text(9), L"( Updating : stage 9 of 9 stages ):- Finished");
}

TEST(DisplayedUpdateStage, LowByteCappedAtNine) {
    EXPECT_EQ(displayed_update_stage(4), 4);
    EXPECT_EQ(displayed_update_stage(9), 9);
    EXPECT_EQ(displayed_update_stage(10), 9);
    EXPECT_EQ(displayed_update_stage(0x105), 5);   // only the low byte counts
    EXPECT_EQ(displayed_update_stage(-1), 9);      // 0xFF
    EXPECT_EQ(displayed_update_stage(0x7FFFFF00), 0);
}

TEST(ProgressBarModel, AdvanceStopsAtTheMaximumAndSetClamps) {
    ProgressBarModel bar;
    bar.set_range(0, 100);
    bar.advance(90);
    EXPECT_EQ(bar.position(), 90);
    bar.advance(10);
    EXPECT_EQ(bar.position(), 100);
    bar.advance(10);
    EXPECT_EQ(bar.position(), 100);  // no wrap back to the minimum
    bar.set_position(80);
    bar.advance(50);
    EXPECT_EQ(bar.position(), 100);
    bar.set_position(250);
    EXPECT_EQ(bar.position(), 100);
    bar.set_position(-5);
    EXPECT_EQ(bar.position(), 0);
}

// Bar positions after each poll of an update that reports `stages`.
std::vector<int> UpdateBar(const std::vector<int>& stages) {
    ProgressBarModel bar;
    UpdateProgress progress;
    progress.start();
    std::vector<int> positions;
    for (int s : stages) {
        progress.on_stage(s, bar);
        positions.push_back(bar.position());
    }
    return positions;
}

TEST(UpdateProgress, MovesOnNewStagesOnly) {
    EXPECT_EQ(UpdateBar({0, 2, 2, 4, 9}), (std::vector<int>{0, 10, 10, 60, 100}));
    // Nothing moves the bar once stage 9 has been shown.
    EXPECT_EQ(UpdateBar({9, 3, 4}), (std::vector<int>{100, 100, 100}));
    // Every stage seen in turn: the bar rests one step short of full until
    // "Finished" instead of running over and starting again from 10.
    EXPECT_EQ(UpdateBar({1, 2, 3, 4, 5, 6, 7, 8, 9}),
              (std::vector<int>{10, 20, 30, 80, 90, 90, 90, 90, 100}));
    // The stages a two-second poll sees of a real update.
    EXPECT_EQ(UpdateBar({0, 4, 5, 6, 7, 8, 9}), (std::vector<int>{0, 50, 60, 70, 80, 90, 100}));
    // A stage going back counts as new.
    EXPECT_EQ(UpdateBar({5, 3, 5}), (std::vector<int>{10, 20, 30}));
}

// Whatever stages the polls read, the bar never moves back within one
// update, and only stage 9 fills it.
TEST(UpdateProgress, NeverRunsBackwardsAndFillsOnlyAtFinished) {
    const std::vector<std::vector<int>> runs = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9}, {4, 3, 4, 3, 4, 3, 4, 9}, {8, 7, 6, 5, 4, 3, 2, 1, 0, 9},
        {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 9}};
    for (const auto& stages : runs) {
        const std::vector<int> bar = UpdateBar(stages);
        for (std::size_t i = 0; i < bar.size(); ++i) {
            if (i > 0) {
                EXPECT_GE(bar[i], bar[i - 1]) << "poll " << i;
            }
            EXPECT_EQ(bar[i] == 100, stages[i] == 9) << "poll " << i;
        }
    }
}

TEST(RestoreProgress, EveryFourthTickUpToThirtySix) {
    ProgressBarModel bar;
    RestoreProgress progress;
    progress.start();
    std::vector<int> moves;
    for (int tick = 1; tick <= 40; ++tick) {
        const int before = bar.position();
        progress.on_tick(bar);
        if (bar.position() != before) moves.push_back(tick);
    }
    EXPECT_EQ(moves, (std::vector<int>{4, 8, 12, 16, 20, 24, 28, 32, 36}));
    EXPECT_EQ(bar.position(), 90);

    // A second restore in the same run starts counting afresh.
    bar.set_position(0);
    progress.start();
    for (int tick = 1; tick <= 4; ++tick) progress.on_tick(bar);
    EXPECT_EQ(bar.position(), 10);
}

TEST(ImageDirectoryOf, ProgramPathBecomesItsDirectory) {
    EXPECT_EQ(image_directory_of(L"C:\\tools\\adapterdesk.exe"), L"C:\\tools\\");
    EXPECT_EQ(image_directory_of(L"C:\\images"), L"C:\\images\\");
    EXPECT_EQ(image_directory_of(L"C:\\images\\"), L"C:\\images\\");
    EXPECT_EQ(image_directory_of(L"C:\\adapterdesk.exe\\x\\adapterdesk.exe"), L"C:\\\\x\\");
    EXPECT_EQ(image_directory_of(L"C:\\ADAPTERDESK.EXE"), L"C:\\ADAPTERDESK.EXE\\");  // case-sensitive
    EXPECT_EQ(image_directory_of(L"C"), L"C");
    EXPECT_EQ(image_directory_of(L""), L"");
}

TEST(JobAdapterIndex, TheSelectedAdapterOrNoJob) {
    EXPECT_EQ(job_adapter_index(-1), std::nullopt);
    EXPECT_EQ(job_adapter_index(0), 0);
    EXPECT_EQ(job_adapter_index(2), 2);
    EXPECT_EQ(job_adapter_index(3), 3);
}

TEST(UpdateEnding, OnlySuccessIsCompletedAndTouchedFlashStillPromptsRestart) {
    EXPECT_EQ(update_ending_for(0), UpdateEnding::kCompleted);
    for (int touched : {-1, 13, 14}) {
        EXPECT_EQ(update_ending_for(touched), UpdateEnding::kFailedFlashTouched) << touched;
    }
    for (int untouched : {9, 12, 16, 21, 26, 27, 31, 99}) {
        EXPECT_EQ(update_ending_for(untouched), UpdateEnding::kFailedUntouched) << untouched;
    }
    EXPECT_EQ(update_ending_for(std::nullopt), UpdateEnding::kFailedUntouched);
}

TEST(UpdateFailedText, NamesTheCodeAndItsMeaning) {
    EXPECT_EQ(update_failed_text(14),
              L"Firmware update failed with result 14: a flash write failed (or the lock for it "
              L"could not be had).");
    EXPECT_EQ(update_failed_text(27),
              L"Firmware update failed with result 27: the board type has no image at all.");
    EXPECT_NE(update_failed_text(-1).find(L"result -1: "), std::wstring::npos);
    EXPECT_NE(update_failed_text(42).find(L"an unknown failure"), std::wstring::npos);
    EXPECT_NE(update_failed_text(std::nullopt).find(L"UpdateFlash"), std::wstring::npos);
}

}  // namespace
}  // namespace desk
