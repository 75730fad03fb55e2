// A bounded run of the reliability campaign: every flow under every fault
// at a small deterministic sample of request positions, and a few power
// cuts per flow. The full campaign is the fault_campaign program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>

#include "campaign.h"
#include "power_cut.h"

namespace cv::reliability {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kQuickPositions = 6;
constexpr std::size_t kQuickWholeFlashPositions = 1;
constexpr std::size_t kQuickStuckBusyPositions = 1;
constexpr std::size_t kQuickCuts = 2;

fs::path scratch(const char* name) {
    return fs::temp_directory_path() /
           (std::string(name) + "_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
}

std::vector<std::uint8_t> commands_with_changes_at(std::size_t size, const std::set<std::size_t>& changes) {
    std::vector<std::uint8_t> commands(size);
    std::uint8_t command = 1;
    for (std::size_t i = 0; i < size; ++i) {
        if (changes.contains(i + 1)) ++command;
        commands[i] = command;
    }
    return commands;
}

TEST(SamplePositions, TakesEveryPositionWhenTheyFit) {
    const std::vector<std::uint64_t> positions = sample_positions(std::vector<std::uint8_t>(7), 10, 1);
    EXPECT_EQ(positions, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(SamplePositions, KeepsTheEndsAndCommandChangesWithinTheBudget) {
    const std::set<std::size_t> changes = {500, 40000, 99000};
    const std::vector<std::uint8_t> commands = commands_with_changes_at(100000, changes);
    const std::vector<std::uint64_t> positions = sample_positions(commands, 80, 3);
    const std::set<std::uint64_t> chosen(positions.begin(), positions.end());
    EXPECT_EQ(positions.size(), 80u);
    EXPECT_EQ(chosen.size(), positions.size());
    // A quarter of the budget at each end: 20 positions.
    for (std::uint64_t p : {1ull, 20ull, 99981ull, 100000ull, 500ull, 40000ull, 99000ull})
        EXPECT_TRUE(chosen.contains(p)) << p;
    EXPECT_LE(*chosen.rbegin(), 100000u);
    EXPECT_EQ(positions, sample_positions(commands, 80, 3)) << "the sample must be deterministic";
}

TEST(CutPoints, OnePointInEachStretch) {
    const std::vector<std::uint64_t> points = cut_points(1000, 4, 9);
    ASSERT_EQ(points.size(), 4u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_GE(points[i], 1 + 250 * i);
        EXPECT_LE(points[i], 250 * (i + 1));
    }
    EXPECT_EQ(points, cut_points(1000, 4, 9));
}

TEST(FaultPlans, OneShotFaultsHitOnceAndLastingOnesStay) {
    for (FaultKind kind : kAllFaults) {
        const cvsim::FaultPlan plan = plan_for(kind);
        for (const cvsim::RequestRule& rule : plan.driver_statuses) EXPECT_EQ(rule.times, 1u) << fault_name(kind);
        EXPECT_EQ(fault_persists(kind), kind == FaultKind::lock_never_granted || kind == FaultKind::stuck_busy);
    }
}

TEST(FaultCampaign, EveryFlowUnderEveryFaultKeepsTheBoardData) {
    CampaignOptions options;
    options.positions = kQuickPositions;
    options.whole_flash_positions = kQuickWholeFlashPositions;
    options.stuck_busy_positions = kQuickStuckBusyPositions;
    const Summary summary = run_campaign(options, scratch("cv_reliability_faults"));
    std::ostringstream text;
    print_summary(summary, text);
    EXPECT_TRUE(summary.clean_run_problems.empty()) << text.str();
    EXPECT_TRUE(summary.findings.empty()) << text.str();
    EXPECT_EQ(summary.lost, 0u) << text.str();
    EXPECT_EQ(summary.cells.size(), kAllFlows.size() * kAllFaults.size()) << text.str();
}

TEST(PowerCut, EachFlowRecoversWithTheSuitesTools) {
    PowerCutOptions options;
    options.cuts_per_flow = kQuickCuts;
    options.helper = default_cut_helper();
    const fs::path root = scratch("cv_reliability_cuts");
    const PowerCutSummary summary = run_power_cuts(options, root);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    std::ostringstream text;
    print_power_cuts(summary, text);
    ASSERT_EQ(summary.tallies.size(), kCutFlows.size()) << text.str();
    for (const auto& [flow, tally] : summary.tallies) {
        EXPECT_EQ(tally.tried, kQuickCuts + tally.in_user_sector_rewrite) << flow_name(flow);
        const bool rewrites_sector62 = flow == FlowId::set_mac || flow == FlowId::update_bios;
        EXPECT_EQ(tally.in_user_sector_rewrite > 0, rewrites_sector62) << flow_name(flow);
    }
    EXPECT_EQ(summary.lost, 0u) << text.str();
    EXPECT_TRUE(summary.findings.empty()) << text.str();
}

}  // namespace
}  // namespace cv::reliability

namespace cv::reliability {
namespace {

// The campaign's fast digest check must give verify_flash's verdict.
TEST(BenchChecks, DigestCheckAgreesWithVerifyFlash) {
    Bench bench(scratch("cv_reliability_bench"));
    bench.reset();
    EXPECT_TRUE(bench.digests_match());
    EXPECT_TRUE(bench.flash_verifies());
    EXPECT_TRUE(bench.identity_on_board());
    constexpr std::uint32_t kCodeByte = 0x50123;
    bench.board().flip_flash_bit(kCodeByte, 2);
    EXPECT_FALSE(bench.digests_match());
    EXPECT_FALSE(bench.flash_verifies());
    bench.reset();
    constexpr std::uint32_t kReservedByte = 0x3E9010;
    bench.board().flip_flash_bit(kReservedByte, 0);
    EXPECT_FALSE(bench.identity_on_board());
    EXPECT_EQ(bench.identity_damage(), "reserved area from byte 16");
}

}  // namespace
}  // namespace cv::reliability
