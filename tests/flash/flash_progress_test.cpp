// The progress record, its console lines, the stage table and the percent rule.
#include "flash_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "session.h"

namespace cv {
namespace {

// Each test gets a fresh Session, so its progress record starts at stage 0 and percent 0, and its
// listener starts unset.
class FlashProgressTest : public testing::Test {
protected:
    // The progress record under test, fresh for each test.
    Session session_;

    // Runs the action with gtest's stdout capture and returns all it printed. Tests that only
    // check the stored record still wrap their calls so the stage and percent lines stay off the
    // console.
    template <typename F>
    static std::string stdout_of(F&& action) {
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(FlashProgressTest, FreshRecordIsZeroAndCopiesAsEightLittleEndianBytes) {
    std::uint8_t buffer[8];
    // Filling with 0xAA means any byte the copy skips stays nonzero and fails the compare with the
    // zeros.
    std::memset(buffer, 0xAA, sizeof buffer);
    ASSERT_EQ(copy_flash_progress(session_, buffer), 0);
    const std::uint8_t zeros[8] = {};
    EXPECT_EQ(std::memcmp(buffer, zeros, 8), 0);

    stdout_of([&] {
        // Stage 7 and percent 0x01020304 are chosen so every byte differs. The record copies as
        // stage in bytes 0–3, then percent in bytes 4–7, least significant byte first: 07 00 00 00
        // 04 03 02 01.
        begin_stage(session_, UpdateStage(7));
        report_percent(session_, 0x01020304);
    });
    ASSERT_EQ(copy_flash_progress(session_, buffer), 0);
    const std::uint8_t expected[8] = {7, 0, 0, 0, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(std::memcmp(buffer, expected, 8), 0);
}

TEST_F(FlashProgressTest, NullBufferIsRefusedAndChangesNothing) {
    stdout_of([&] { begin_stage(session_, AreaStage(9)); });
    // A null buffer gives -1, and the stage begun just before is still readable afterwards.
    EXPECT_EQ(copy_flash_progress(session_, nullptr), -1);
    EXPECT_EQ(flash_progress(session_).stage, 9);
}

TEST_F(FlashProgressTest, StageLinesNameTheStageAndTheHighestIndex) {
    // Each stage line is "index/highest - label". The highest index is 9 for UpdateStage and 14
    // for AreaStage. The record keeps the index of the last stage begun, whichever table it came
    // from.
    EXPECT_EQ(stdout_of([&] { begin_stage(session_, UpdateStage(0)); }), "0/9 - Init\n");
    EXPECT_EQ(stdout_of([&] { begin_stage(session_, UpdateStage(2)); }), "2/9 - Copying reserved area\n");
    EXPECT_EQ(stdout_of([&] { begin_stage(session_, UpdateStage(6)); }), "6/9 - Updating flash\n");
    EXPECT_EQ(stdout_of([&] { begin_stage(session_, UpdateStage(9)); }), "9/9 - Finished\n");
    EXPECT_EQ(flash_progress(session_).stage, 9);
    EXPECT_EQ(stdout_of([&] { begin_stage(session_, AreaStage(3)); }), "3/14 - Saving primary image to secondary space\n");
    EXPECT_EQ(stdout_of([&] { begin_stage(session_, AreaStage(8)); }), "8/14 - User area\n");
    EXPECT_EQ(stdout_of([&] { begin_stage(session_, AreaStage(14)); }), "14/14 - Finished\n");
    EXPECT_EQ(flash_progress(session_).stage, 14);
}

TEST_F(FlashProgressTest, PercentLinePrintedOnlyWhenTheShownValueChanges) {
    // The first report of 0 prints nothing: 0 is already the shown value.
    EXPECT_EQ(stdout_of([&] { report_percent(session_, 0); }), "");
    // A percent line starts with a carriage return, so each new value overwrites the same console
    // line. The value is padded to three digits and followed by "% ".
    EXPECT_EQ(stdout_of([&] { report_percent(session_, 1); }), "\r 001% ");
    EXPECT_EQ(stdout_of([&] { report_percent(session_, 1); }), "");
    EXPECT_EQ(flash_progress(session_).percent, 1);
    // finish_percent prints the percent line when the value changes and then " - DONE\n". That is
    // why two spaces sit between "%" and "-".
    EXPECT_EQ(stdout_of([&] { finish_percent(session_, 100); }), "\r 100%  - DONE\n");
    // A phase that starts at 0 after one ended at 100 shows its 000%.
    EXPECT_EQ(stdout_of([&] { report_percent(session_, 0); }), "\r 000% ");
    // Finishing at the value already shown prints only the " - DONE\n" tail.
    EXPECT_EQ(stdout_of([&] { finish_percent(session_, 0); }), " - DONE\n");
}

TEST_F(FlashProgressTest, PhaseOfSixtyFourStepsCountsUpAndEndsAtHundred) {
    std::string expected;
    // percent_of(i, 64) for i = 0..6 gives 0, 1, 3, 4, 6, 7, 9; for example 6 × 100 / 64 = 9.375
    // becomes 9. The 0 prints nothing, so six lines are expected.
    for (const char* p : {"001", "003", "004", "006", "007", "009"}) expected += std::string("\r ") + p + "% ";
    const std::string out = stdout_of([&] {
        for (int i = 0; i < 7; ++i) report_percent(session_, percent_of(i, 64));
    });
    EXPECT_EQ(out, expected);
    const std::string rest = stdout_of([&] {
        for (int i = 7; i < 64; ++i) report_percent(session_, percent_of(i, 64));
        finish_percent(session_, percent_of(64, 64));
    });
    // Step 63 gives 6300 / 64 = 98. Finishing with 64/64 = 100 prints the 100% line with its DONE
    // tail straight after it.
    EXPECT_NE(rest.find("\r 098% \r 100%  - DONE\n"), std::string::npos);
    EXPECT_EQ(flash_progress(session_).percent, 100);
}

TEST_F(FlashProgressTest, PercentRuleFloorsOnIntegers) {
    struct Case {
        std::int64_t done, total;
        std::int32_t percent;
    };
    // Worked cases: 10/64 gives 1000 / 64 = 15.6, floored to 15. 11/1024 gives 1100 / 1024 = 1.07,
    // floored to 1. A total of 0 yields 0 instead of dividing. 3000000000 × 100 overflows 32 bits,
    // so 75 comes out only if the product is formed in 64 bits.
    const Case cases[] = {
        {0, 64, 0},   {1, 64, 1},        {10, 64, 15},      {63, 64, 98},         {64, 64, 100},
        {0, 1024, 0}, {10, 1024, 0},     {11, 1024, 1},     {1048575, 1048576, 99},
        {3, 0, 0},    // no steps at all
        {3000000000, 4000000000, 75},  // file sizes beyond 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(percent_of(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

// The reader polls without any lock while the writer walks all ten update stages. Every pair it
// sees must lie in the ranges the writer stores.
TEST_F(FlashProgressTest, ReaderOnAnotherThreadSeesOnlyStoredValues) {
    std::atomic<bool> done{false};
    std::atomic<bool> bad{false};
    std::thread reader([&] {
        while (!done.load()) {
            const FlashProgress p = flash_progress(session_);
            // percent_of(i, 1000) for i below 1000 stays within 0..99, and finish adds 100. Any
            // value outside 0..100, or any stage outside 0..9, was never stored.
            if (p.percent < 0 || p.percent > 100 || p.stage < 0 || p.stage > 9) bad = true;
        }
    });
    stdout_of([&] {
        for (int stage = 0; stage <= 9; ++stage) {
            begin_stage(session_, UpdateStage(stage));
            for (int i = 0; i < 1000; ++i) report_percent(session_, percent_of(i, 1000));
            finish_percent(session_, 100);
        }
    });
    done = true;
    reader.join();
    EXPECT_FALSE(bad.load());
    EXPECT_EQ(flash_progress(session_).stage, 9);
    EXPECT_EQ(flash_progress(session_).percent, 100);
}

TEST_F(FlashProgressTest, StoringPrintsNothingAndPrintingStoresNothing) {
    EXPECT_EQ(stdout_of([&] {
                  store_stage(session_, UpdateStage::erase);
                  store_percent(session_, 42);
              }),
              "");
    // UpdateStage::erase is stage 5. store_stage and store_percent change the record silently.
    EXPECT_EQ(flash_progress(session_).stage, 5);
    EXPECT_EQ(flash_progress(session_).percent, 42);
    EXPECT_EQ(stdout_of([&] {
                  print_stage(session_, AreaStage::vpd_area);
                  print_percent(session_, 7);
              }),
              "9/14 - VPD area\n\r 007% ");
    EXPECT_EQ(flash_progress(session_).stage, 5);
    EXPECT_EQ(flash_progress(session_).percent, 42);
}

// Beginning a stage does not reset the percent. A reader sees the previous stage's 100 until the
// new stage reports its first value.
TEST_F(FlashProgressTest, NewStageKeepsThePercentStoredBeforeUntilItsOwnFirstPercent) {
    stdout_of([&] {
        begin_stage(session_, UpdateStage::backup);
        finish_percent(session_, 100);
        begin_stage(session_, UpdateStage::erase);
    });
    EXPECT_EQ(flash_progress(session_).stage, 5);
    EXPECT_EQ(flash_progress(session_).percent, 100);
    stdout_of([&] { report_percent(session_, 0); });
    EXPECT_EQ(flash_progress(session_).percent, 0);
}

// A stage event carries the stage label. After a stage, the first percent is heard even when it
// equals the stored value: the 0 after the write stage, and the 100 after user_area. After that,
// repeats are dropped, so 0 0 50 50 100 is heard as 0 50 100.
TEST_F(FlashProgressTest, ListenerHearsEachStageAndEachChangedPercentOnce) {
    std::string heard;
    set_progress_listener(session_, [&heard](const ProgressEvent& event) {
        heard += event.kind == ProgressEvent::Kind::stage ? "[" + std::string(event.label) + "]"
                                                          : " " + std::to_string(event.percent);
    });
    stdout_of([&] {
        begin_stage(session_, UpdateStage::write);
        for (std::int32_t percent : {0, 0, 50, 50, 100}) report_percent(session_, percent);
        store_stage(session_, AreaStage::user_area);
        store_percent(session_, 100);
    });
    // The listener captures a local by reference, so it is cleared before that local goes out of
    // scope.
    set_progress_listener(session_, nullptr);
    EXPECT_EQ(heard, "[Updating flash] 0 50 100[User area] 100");
}

// The writer stores rounds of pairs whose percents name their round, so a
// pair that mixes two stores shows: either the stage of the percent's round,
// or the next round's stage carrying the last percent of this one. The
// writer goes on until the reader has looked often enough.
TEST_F(FlashProgressTest, ReaderOnAnotherThreadNeverSeesATornPair) {
    constexpr long kReads = 2000000;
    constexpr int kPercentsPerRound = 2;
    // Rounds cycle through stages 0..kHighestAreaStage.
    const auto stage_of_round = [](int round) { return round % (kHighestAreaStage + 1); };
    std::atomic<long> reads{0};
    std::atomic<long> torn{0};
    std::thread reader([&] {
        for (long n = 0; n < kReads; ++n) {
            const FlashProgress pair = flash_progress(session_);
            // Each round stores two percents, so percent / 2 names the round. Worked example:
            // percent 7 is round 3's last store and may pair with stage 3, or with stage 4 set at
            // the start of round 4. Percent 6 may pair only with stage 3.
            const int round = pair.percent / kPercentsPerRound;
            const bool own = pair.stage == stage_of_round(round);
            const bool carried =
                pair.percent % kPercentsPerRound == kPercentsPerRound - 1 && pair.stage == stage_of_round(round + 1);
            if (!own && !carried) ++torn;
            reads.store(n + 1, std::memory_order_relaxed);
        }
    });
    // Relaxed loads suffice here because the counter only decides when the writer stops. The
    // percents keep growing past 100 so each round stays distinguishable.
    for (int round = 0; reads.load(std::memory_order_relaxed) < kReads; ++round) {
        store_stage(session_, AreaStage(stage_of_round(round)));
        for (int i = 0; i < kPercentsPerRound; ++i) store_percent(session_, round * kPercentsPerRound + i);
    }
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

// These enum values are the numbers printed before the slash and stored in the record. The labels
// are the text printed after the dash.
TEST(ProgressStages, TablesNumberTheLabelsTheConsoleAndTheDesktopToolShow) {
    EXPECT_STREQ(stage_label(UpdateStage::init), "Init");
    EXPECT_STREQ(stage_label(UpdateStage::backup), "Backing up current flash");
    EXPECT_STREQ(stage_label(UpdateStage::verify), "Verifying Flash MD5");
    EXPECT_EQ(int(UpdateStage::finished), 9);
    EXPECT_STREQ(stage_label(AreaStage::user_area), "User area");
    EXPECT_EQ(int(AreaStage::user_area), 8);
    EXPECT_STREQ(stage_label(AreaStage::vpd_area), "VPD area");
    EXPECT_EQ(int(AreaStage::vpd_area), 9);
    EXPECT_EQ(int(AreaStage::finished), 14);
    EXPECT_EQ(kClosingStageLabel, "Finished");
}

}  // namespace
}  // namespace cv
