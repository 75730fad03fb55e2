// A bounded run of the reliability campaign: every flow under every fault
// in every setup at a small deterministic sample of request positions, and
// a few power cuts of the host per flow with the chip state kept. The full
// campaign is the fault_campaign program.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>

#include "campaign.h"
#include "chip_state_probe.h"
#include "power_cut.h"
#include "rig.h"
#include "sim_rig_file.h"

namespace cv::reliability {
namespace {

namespace fs = std::filesystem;

// Campaign budget for the one-board setup; the adversarial setups get kQuickAdversarial instead.
constexpr Budget kQuickOneBoard{6, 1, 1};
// What lies around the flow matters in the adversarial setups: the flows
// that rewrite sector 62, under the faults that cut a flow short without
// waiting out a time-out (the power cuts below leave sector 62 in the
// states a hung erase would, and cut the whole-flash flows too).
constexpr Budget kQuickAdversarial{3, 0, 0};
// The adversarial setups run only these three faults, and the expected cell count below multiplies
// by their number.
constexpr std::array kQuickAdversarialFaults = {FaultKind::transport, FaultKind::lock_never_granted,
                                                FaultKind::word_write};
constexpr std::size_t kQuickCuts = 1;
// The shared folder matters where sector 62 is rewritten: its fixed cuts there.
constexpr std::size_t kQuickSharedFolderCuts = 0;
constexpr std::size_t kQuickUserSectorErases = 1;

// A scratch path under the temp folder, suffixed with a steady-clock tick so that separate calls
// get separate folders.
fs::path scratch(const char* name) {
    return fs::temp_directory_path() /
           (std::string(name) + "_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
}

// Builds a command trace that starts at 1 and rises by one at each 1-based position in `changes`.
// With {500, 40000}, positions 1 to 499 hold 1, 500 to 39999 hold 2, and 40000 onward hold 3, so
// each listed position is exactly where the command changes.
std::vector<std::uint8_t> commands_with_changes_at(std::size_t size, const std::set<std::size_t>& changes) {
    std::vector<std::uint8_t> commands(size);
    std::uint8_t command = 1;
    for (std::size_t i = 0; i < size; ++i) {
        if (changes.contains(i + 1)) ++command;
        commands[i] = command;
    }
    return commands;
}

// Seven positions under a budget of ten: all of them are taken, 1-based and in order.
TEST(SamplePositions, TakesEveryPositionWhenTheyFit) {
    const std::vector<std::uint64_t> positions = sample_positions(std::vector<std::uint8_t>(7), 10, 1);
    EXPECT_EQ(positions, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(SamplePositions, KeepsTheEndsAndCommandChangesWithinTheBudget) {
    const std::set<std::size_t> changes = {500, 40000, 99000};
    const std::vector<std::uint8_t> commands = commands_with_changes_at(100000, changes);
    const std::vector<std::uint64_t> positions = sample_positions(commands, 80, 3);
    const std::set<std::uint64_t> chosen(positions.begin(), positions.end());
    // The head is 1 to 20 and the tail 99981 to 100000 (100000 - 20 + 1). Position 99000 lies
    // outside the tail, so its presence checks the command-change rule.
    EXPECT_EQ(positions.size(), 80u);
    EXPECT_EQ(chosen.size(), positions.size());
    // A quarter of the budget at each end: 20 positions.
    for (std::uint64_t p : {1ull, 20ull, 99981ull, 100000ull, 500ull, 40000ull, 99000ull})
        EXPECT_TRUE(chosen.contains(p)) << p;
    EXPECT_LE(*chosen.rbegin(), 100000u);
    EXPECT_EQ(positions, sample_positions(commands, 80, 3)) << "the sample must be deterministic";
}

// A thousand requests fall into four stretches of 250. Point i must lie in 1 + 250i to 250(i + 1),
// so the third point falls in 501 to 750.
TEST(CutPoints, OnePointInEachStretch) {
    const std::vector<std::uint64_t> points = cut_points(1000, 4, 9);
    ASSERT_EQ(points.size(), 4u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_GE(points[i], 1 + 250 * i);
        EXPECT_LE(points[i], 250 * (i + 1));
    }
    EXPECT_EQ(points, cut_points(1000, 4, 9));
}

// For every fault kind, each driver-status rule in its plan fires once. Only lock_never_granted
// and stuck_busy count as lasting.
TEST(FaultPlans, OneShotFaultsHitOnceAndLastingOnesStay) {
    for (FaultKind kind : kAllFaults) {
        const cvsim::FaultPlan plan = plan_for(kind);
        for (const cvsim::RequestRule& rule : plan.driver_statuses) EXPECT_EQ(rule.times, 1u) << fault_name(kind);
        EXPECT_EQ(fault_persists(kind), kind == FaultKind::lock_never_granted || kind == FaultKind::stuck_busy);
    }
}

// Runs the campaign on the quick budgets and requires clean baseline runs, no findings, no lost
// data and no moved identity. The whole summary is printed with any failure.
TEST(FaultCampaign, EveryFlowUnderEveryFaultKeepsEachBoardsData) {
    CampaignOptions options;
    options.one_board = kQuickOneBoard;
    options.adversarial = kQuickAdversarial;
    options.adversarial_faults.assign(kQuickAdversarialFaults.begin(), kQuickAdversarialFaults.end());
    const Summary summary = run_campaign(options, scratch("cv_reliability_faults"));
    std::ostringstream text;
    print_summary(summary, text);
    EXPECT_TRUE(summary.clean_run_problems.empty()) << text.str();
    EXPECT_TRUE(summary.findings.empty()) << text.str();
    EXPECT_EQ(summary.lost, 0u) << text.str();
    EXPECT_EQ(summary.moved, 0u) << text.str();
    // Every setup, flow and fault chosen for it has its cell.
    constexpr std::size_t kUserSectorFlows = 3;
    // The one-board setup has a cell for each flow and fault. Each other setup adds one cell for
    // each of the three sector-62 flows under each chosen fault, which is 3 × 3 = 9 per setup.
    const std::size_t cells = kAllFlows.size() * kAllFaults.size() +
                              (kAllSetups.size() - 1) * kUserSectorFlows * kQuickAdversarialFaults.size();
    EXPECT_EQ(summary.cells.size(), cells) << text.str();
}

TEST(PowerCut, EachFlowRecoversWithTheSuitesToolsFromTheChipStateLeftBehind) {
    PowerCutOptions options;
    options.cuts_per_flow = kQuickCuts;
    options.shared_folder_cuts_per_flow = kQuickSharedFolderCuts;
    options.user_sector_erases = kQuickUserSectorErases;
    options.helper = default_cut_helper();
    options.state_reader = default_state_reader();
    // Errors removing the scratch tree are ignored, so cleanup cannot fail the test.
    const fs::path root = scratch("cv_reliability_cuts");
    const PowerCutSummary summary = run_power_cuts(options, root);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    std::ostringstream text;
    print_power_cuts(summary, text);
    ASSERT_EQ(summary.tallies.size(), kCutSetups.size() * kCutFlows.size()) << text.str();
    for (const auto& [key, tally] : summary.tallies) {
        const FlowId flow = key.second;
        // A tally's tries are its seeded cuts (none in the shared-folder setup, one elsewhere)
        // plus the cuts placed inside a sector 62 rewrite.
        const std::size_t seeded = key.first == Setup::shared_folder ? kQuickSharedFolderCuts : kQuickCuts;
        EXPECT_EQ(tally.tried, seeded + tally.in_user_sector_rewrite) << flow_name(flow);
        // Every flow except update_flash and restore_backup must get at least one cut inside a
        // sector 62 rewrite, and those two must get none.
        EXPECT_EQ(tally.in_user_sector_rewrite > 0, !(flow == FlowId::update_flash || flow == FlowId::restore_backup))
            << flow_name(flow);
        EXPECT_EQ(tally.settled, tally.tried) << flow_name(flow) << "\n" << text.str();
    }
    EXPECT_EQ(summary.lost, 0u) << text.str();
    EXPECT_EQ(summary.moved, 0u) << text.str();
    EXPECT_TRUE(summary.findings.empty()) << text.str();
}

}  // namespace
}  // namespace cv::reliability

namespace cv::reliability {
namespace {

// The campaign's fast digest check must give verify_flash's verdict.
TEST(BenchChecks, DigestCheckAgreesWithVerifyFlash) {
    // On a freshly reset bench all three checks pass. A bit flipped at kCodeByte must then fail
    // the digest check and verify_flash together.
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
    // 0x3E9010 is 0x10 past kReservedAddress (0x3E9000), so the damage is reported from byte 16 of
    // the reserved area.
    constexpr std::uint32_t kReservedByte = 0x3E9010;
    bench.board().flip_flash_bit(kReservedByte, 0);
    EXPECT_FALSE(bench.identity_on_board());
    EXPECT_EQ(bench.identity_damage(), "reserved area from byte 16");
}

constexpr std::uint32_t kSerialAddress = 0x3E881C;
constexpr std::uint32_t kMacSlotsAddress = 0x3E8418;
constexpr std::uint32_t kReservedAddress = 0x3E9000;

// Copies `size` bytes from one board's flash to the same address on the other through poke_flash.
void copy_flash(cvsim::Board& from, cvsim::Board& to, std::uint32_t address, std::uint32_t size) {
    to.poke_flash(address, from.flash_data() + address, size);
}

// A board left with any part of the other's identity is caught, whichever
// board it is; the other board may not change at all.
TEST(BenchChecks, AnotherBoardsIdentityOnEitherBoardIsCaught) {
    Bench bench(scratch("cv_reliability_moved"));
    bench.reset(Setup::shared_folder);
    EXPECT_EQ(bench.identity_moved(), "");
    EXPECT_EQ(bench.other_board_damage(), "");
    copy_flash(*bench.other_board(), bench.board(), kSerialAddress, 32);
    EXPECT_EQ(bench.identity_moved(), "the flows' board carries the other board's serial number");

    bench.reset(Setup::shared_folder);
    // Slot 5 starts 5 × 8 = 40 bytes into the slots, at 0x3E8440. It receives the first six bytes
    // of the other board's slot 0.
    constexpr std::uint32_t kSlot5 = kMacSlotsAddress + 5 * 8;
    bench.board().poke_flash(kSlot5, bench.other_board()->flash_data() + kMacSlotsAddress, 6);
    EXPECT_EQ(bench.identity_moved(), "the flows' board carries the other board's MAC slot 5");

    bench.reset(Setup::shared_folder);
    // Copying this board's 0x1000-byte reserved area the other way trips both checks: identity
    // moved, and the other board's flash changed.
    copy_flash(bench.board(), *bench.other_board(), kReservedAddress, 0x1000);
    EXPECT_EQ(bench.identity_moved(), "the other board carries reserved area");
    EXPECT_EQ(bench.other_board_damage(), "the other board: flash changed");
}

TEST(BenchChecks, TheOtherBoardsJournalsMustStayInTheFolder) {
    Bench bench(scratch("cv_reliability_journals"));
    bench.reset(Setup::shared_folder);
    EXPECT_EQ(bench.other_journals_damage(), "");
    // A journal named with the other board's serial plus a suffix. Deleting it must be reported by
    // its file name.
    const std::string tied = "sector62journal_MX7A0002_000CD7003001.bin";
    ASSERT_TRUE(fs::exists(bench.work_dir() / tied));
    EXPECT_TRUE(fs::exists(bench.work_dir() / "sector62journal_MX7A0002.bin"));
    EXPECT_TRUE(fs::exists(bench.work_dir() / "sector62journal_MX7A0001.bin")) << "this board's leftover";
    fs::remove(bench.work_dir() / tied);
    EXPECT_EQ(bench.other_journals_damage(), "the other board's journals gone or changed: " + tied);
}

// In the unwritable-folder setup, creating a file by a relative path must fail, the flash must
// stay untouched, and the target must be 2.
TEST(BenchChecks, AnUnwritableFolderTakesNoFileEvenForRoot) {
    Bench bench(scratch("cv_reliability_unwritable"));
    bench.reset(Setup::unwritable_folder);
    std::FILE* file = std::fopen("probe", "wb");
    EXPECT_EQ(file, nullptr);
    if (file != nullptr) std::fclose(file);
    EXPECT_TRUE(bench.flash_untouched());
    EXPECT_EQ(bench.target(), 2);
}

// A fresh process reads what a program left on the chip.
TEST(ChipStateProbe, AFreshProcessSeesWhatAProgramLeftOnTheChip) {
    const fs::path root = scratch("cv_reliability_probe");
    std::string error;
    ASSERT_TRUE(cvsim::create_rig_directory(cvsim::default_rig_config(), (root / "rig").string(), &error)) << error;
    const fs::path reader = default_state_reader();
    // A freshly created rig reads as settled, shown by an empty report.
    EXPECT_EQ(unsettled_in_fresh_process(reader, root / "rig", root / "state.txt"), "");
    {
        // Each rig lives in its own block, so it is destroyed before the fresh process reads the
        // rig directory.
        std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig((root / "rig").string(), &error);
        ASSERT_TRUE(rig) << error;
        cvsim::Board& twin = rig->board(1);
        // Taking the flash lock and halting core 3 of board 1 must show in the next process as the
        // report below, with the lock held and the fourth core halted.
        twin.read_register(cvsim::reg::kFlashLockAcquire);
        twin.write_register(cvsim::reg::core_halt(3), 1);
    }
    EXPECT_EQ(unsettled_in_fresh_process(reader, root / "rig", root / "state.txt"),
              "board twin: flash status 0x08; flash lock held (owner 0x00000000); sensor lock free (owner "
              "0x00000000); cores online online online halted");
    {
        std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig((root / "rig").string(), &error);
        ASSERT_TRUE(rig) << error;
        // After every board is power cycled and board 0's flash status is cleared, the report
        // names the board called fiber, with status 0x00, both locks free and every core online.
        rig->power_cycle_all_boards();
        rig->board(0).flash().set_status(0);
    }
    EXPECT_EQ(unsettled_in_fresh_process(reader, root / "rig", root / "state.txt"),
              "board fiber: flash status 0x00; flash lock free (owner 0x00000000); sensor lock free (owner "
              "0x00000000); cores online online online online");
    // A missing rig directory must give a non-empty report rather than read as settled.
    EXPECT_NE(unsettled_in_fresh_process(reader, root / "missing", root / "state.txt"), "");
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
}  // namespace cv::reliability
