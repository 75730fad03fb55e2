// The process-level setups: their parts on small fixtures, and a bounded
// sample of each (every pair of operations once per layout, each sequence
// once, a few machine power cuts). The full runs are fault_campaign's.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chip_state_probe.h"
#include "concurrency.h"
#include "fsync_trace.h"
#include "power_cut.h"
#include "program_claims.h"
#include "sequences.h"

namespace cv::reliability {
namespace {

namespace fs = std::filesystem;

// The sanitizer build runs every program several times slower: it samples less.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

fs::path scratch(const char* name) {
    return fs::temp_directory_path() /
           (std::string(name) + "_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder as a program left it: a file synced with its folder, one synced
// but whose folder was not synced after, one written further after its
// sync, a new file never synced, an old file changed without a sync, an
// old file left alone; the trace ends in a line cut short.
class DropUnsyncedWrites : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_);
        write(folder_ / "old_changed", "old content");
        write(folder_ / "old_kept", "kept");
        before_ = snapshot_folder(folder_);
        write(folder_ / "old_changed", "new content, never synced");
        write(folder_ / "journal", "0123456789");
        write(folder_ / "entry_not_synced", "abc");
        write(folder_ / "backup", "whole part|tail written later");
        write(folder_ / "never_synced", "xyz");
        write(trace_, "synced journal 10\n"
                      "synced " + (folder_ / "backup").string() + " 10\n"
                      "synced-dir " + folder_.string() + "\n"
                      "synced entry_not_synced 3\n"
                      "synced never_synced 3");  // cut short: no newline
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_ = scratch("cv_drop_unsynced");
    fs::path folder_ = root_ / "service folder";
    fs::path trace_ = root_ / "trace.txt";
    FolderSnapshot before_;
};

TEST_F(DropUnsyncedWrites, KeepsOnlyWhatTheDiskHeld) {
    const FsyncTrace trace = read_fsync_trace(trace_, folder_);
    ASSERT_EQ(trace.files.size(), 3u) << "the line cut short is not a sync";
    const DroppedWrites dropped = drop_unsynced_writes(folder_, before_, trace);
    EXPECT_EQ(read(folder_ / "journal"), "0123456789");
    EXPECT_EQ(read(folder_ / "backup"), "whole part");
    EXPECT_FALSE(fs::exists(folder_ / "entry_not_synced")) << "its folder was not synced after it";
    EXPECT_FALSE(fs::exists(folder_ / "never_synced"));
    EXPECT_EQ(read(folder_ / "old_changed"), "old content");
    EXPECT_EQ(read(folder_ / "old_kept"), "kept");
    EXPECT_EQ(describe(dropped), "removed entry_not_synced, removed never_synced, truncated backup, reverted old_changed");
}

TEST_F(DropUnsyncedWrites, WithoutATraceEveryNewFileGoes) {
    drop_unsynced_writes(folder_, before_, read_fsync_trace(root_ / "missing", folder_));
    EXPECT_EQ(snapshot_folder(folder_), before_);
}

TEST(ProgramClaims, BackupLinesClaimTheFileAndOtherSuccessLinesTheFlash) {
    const ProgramClaims update = claims_of(0x109, "Backup file : \"flashbackup_MZ3C0007_v3\" - completed successfully.\n"
                                                  "5/9 - Erasing flash\n");
    EXPECT_FALSE(update.success) << "killed after its backup: no claim on the flash";
    EXPECT_EQ(update.backups, std::vector<std::string>{"flashbackup_MZ3C0007_v3"});
    const ProgramClaims flashed = claims_of(13, "Flashing completed successfully.\n");
    EXPECT_TRUE(flashed.success);
    const ProgramClaims backup = claims_of(0, "Backup of CV_NIC2 written to my file and read back\n");
    EXPECT_EQ(backup.backups, std::vector<std::string>{"my file"});
    const ProgramClaims differs = claims_of(16, "adapterctl: the file read back differs from the flash: x\n");
    EXPECT_FALSE(differs.success);
    EXPECT_TRUE(differs.backups.empty());
    EXPECT_TRUE(claims_of(kBoardHeld, "").board_held);
}

// Two programs at once: every pair of operations, on one board and on two,
// once each; no board lost, no identity moved, no success that is not true.
TEST(Concurrency, EveryPairOfOperationsKeepsEachBoardAndEverySuccessTrue) {
    ConcurrencyOptions options;
    options.runs_per_pair = 1;
    if (kSanitized) options.layouts = {RigLayout::one_board};
    const fs::path root = scratch("cv_concurrency");
    const FigureTable table = run_concurrency(options, root);
    fs::remove_all(root);
    std::ostringstream text;
    print_figures("Two programs at once", table, text);
    const SetupFigures total = table.total();
    EXPECT_EQ(total.runs, options.layouts.size() * 21) << text.str();
    EXPECT_EQ(total.lost, 0u) << text.str();
    EXPECT_EQ(total.moved, 0u) << text.str();
    EXPECT_EQ(total.false_successes, 0u) << text.str();
    EXPECT_TRUE(table.findings.empty()) << text.str();
}

TEST(Sequences, SetMacThenAKilledFlowClonesStaleJournalsAndForeignAddresses) {
    SequenceOptions options;
    options.runs = 1;
    options.cut_helper = default_cut_helper();
    const fs::path root = scratch("cv_sequences");
    const FigureTable table = run_sequences(options, root);
    fs::remove_all(root);
    std::ostringstream text;
    print_figures("Sequences", table, text);
    EXPECT_EQ(table.rows.size(), 9u) << text.str();
    EXPECT_EQ(table.total().lost, 0u) << text.str();
    EXPECT_EQ(table.total().moved, 0u) << text.str();
    EXPECT_EQ(table.total().false_successes, 0u) << text.str();
    EXPECT_TRUE(table.findings.empty()) << text.str();
}

// A machine power cut: what the flow had not flushed is gone, the boards
// lose power; the recovery still finds the journal or the backup.
TEST(MachinePowerCut, RecoveryFindsWhatTheFlowFlushed) {
    PowerCutOptions options;
    options.machine = true;
    options.setups = {Setup::one_board};
    options.cuts_per_flow = kSanitized ? 0 : 1;
    options.user_sector_erases = 1;
    options.helper = default_cut_helper();
    options.state_reader = default_state_reader();
    const fs::path root = scratch("cv_machine_cuts");
    const PowerCutSummary summary = run_power_cuts(options, root);
    fs::remove_all(root);
    std::ostringstream text;
    print_power_cuts(summary, text, true);
    EXPECT_EQ(summary.tallies.size(), kCutFlows.size()) << text.str();
    EXPECT_EQ(summary.lost, 0u) << text.str();
    EXPECT_EQ(summary.moved, 0u) << text.str();
    EXPECT_TRUE(summary.findings.empty()) << text.str();
}

}  // namespace
}  // namespace cv::reliability
