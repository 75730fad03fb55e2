// The firmware update on the simulated adapter: the flash read back after
// a successful run, and every step that can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "adapter_selection.h"
#include "board_records.h"
#include "board_report.h"
#include "digest_rewrite.h"
#include "digest_table.h"
#include "durable_file.h"
#include "firmware_fixture.h"
#include "firmware_update.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "flash_progress.h"
#include "flash_verify.h"
#include "registers.h"
#include "rom_image.h"
#include "vpd_area.h"
#include "session.h"

namespace cv {
namespace {

using fwtest::capture;
using fwtest::FirmwareTest;
using fwtest::Output;

namespace fs = std::filesystem;

constexpr std::uint32_t kSerialAddress = kUserAreaAddress + kUaSerialNumber;
constexpr std::uint32_t kMacRegionAddress = kUserAreaAddress + kUaMacSlots;
constexpr std::uint32_t kMacRegionSize = 1024;
constexpr std::uint32_t kLastFlashWord = kFlashSize - 4;
constexpr std::uint32_t kCmdReadRegister = 1;
constexpr std::uint32_t kCmdWriteRegister = 2;
constexpr std::uint32_t kCmdReadFlashWord = 50;
constexpr std::uint32_t kCmdWriteFlashWord = 51;

std::vector<int> stages(std::initializer_list<int> list) { return std::vector<int>(list); }

class UpdateTest : public FirmwareTest {
protected:
    void SetUp() override {
        FirmwareTest::SetUp();
        prepare_board();
    }

    // Gives the board a reserved area of its own, then writes the image.
    void prepare_board(const cvsim::ImageConfig* config = nullptr) {
        for (std::uint32_t i = 0; i < kReservedSize; ++i)
            board().poke_flash_byte(kReservedAddress + i, std::uint8_t(0x40 + i % 13));
        seal_user_sector();
        original_ = flash();
        image_ = write_image(in_work_dir("images"), image_name(), config ? *config : new_image_config());
    }

    std::string image_name() {
        std::string name;
        const std::string serial(reinterpret_cast<const char*>(&original_[kSerialAddress]));
        static_cast<void>(get_rom_image_name(session_, record_u32(original_, kBoardTypeAddress), serial, name));
        return name;
    }

    std::string image_path() { return in_work_dir("images") + kPathSeparator + image_name(); }

    // The image check the update's callers run first; its console lines
    // are not the update's.
    CheckedImage check() {
        CheckedImage checked;
        capture([&] { checked = check_rom_image(session_, in_work_dir("images").c_str()); });
        return checked;
    }

    std::int32_t update(Output& output) { return update(output, check()); }

    std::int32_t update(Output& output, CheckedImage checked) {
        std::int32_t result = 0;
        output = capture([&] { result = run_flash_update(session_, std::move(checked)); });
        return result;
    }

    // The image as the update must leave it on the flash: the board's
    // serial number, MAC region and reserved area, VPD fields, digests.
    std::vector<std::uint8_t> expected_flash() {
        std::vector<std::uint8_t> expected = image_;
        auto keep = [&](std::uint32_t address, std::uint32_t size) {
            std::copy_n(original_.begin() + address, size, expected.begin() + address);
        };
        keep(kSerialAddress, kSerialNumberSize);
        keep(kMacRegionAddress, kMacRegionSize);
        keep(kReservedAddress, kReservedSize);
        if (image_has_vpd(expected.data())) update_vpd_area(expected.data());
        capture([&] { static_cast<void>(build_digest_table(session_, expected.data())); });
        return expected;
    }

    std::string summary_text() {
        UserAreaRecord user_area{};
        std::copy_n(original_.begin() + kUserAreaAddress, kUserAreaSize, user_area.begin());
        return capture([&] { static_cast<void>(print_board_summary(session_, user_area)); }).out;
    }

    bool backup_holds_original() const {
        return fwtest::read_file(in_work_dir(fwtest::kFiberBackup)) == original_;
    }

    std::vector<std::uint8_t> original_;
    std::vector<std::uint8_t> image_;
};

// ---- success --------------------------------------------------------------------

TEST_F(UpdateTest, WritesTheImageAndKeepsTheBoardsOwnData) {
    const std::string summary = summary_text();
    rig().reset_counters();
    Output output;
    EXPECT_EQ(update(output), 0);

    const std::vector<std::uint8_t> now = flash();
    EXPECT_EQ(now, expected_flash());
    // The same facts one by one, as a service engineer would check them.
    EXPECT_TRUE(std::equal(now.begin() + kSerialAddress, now.begin() + kSerialAddress + kSerialNumberSize,
                           original_.begin() + kSerialAddress));
    EXPECT_TRUE(std::equal(now.begin() + kMacRegionAddress, now.begin() + kMacRegionAddress + kMacRegionSize,
                           original_.begin() + kMacRegionAddress));
    EXPECT_TRUE(std::equal(now.begin() + kReservedAddress, now.begin() + kReservedAddress + kReservedSize,
                           original_.begin() + kReservedAddress));
    EXPECT_EQ(record_u32(now, kImageVersionOffset), 0x012C0104u);  // 4.1.300 from the image
    const auto vpd = [&](std::uint32_t offset, std::size_t size) {
        return std::string(reinterpret_cast<const char*>(&now[kVpdAddress + offset]), size);
    };
    EXPECT_EQ(vpd(kVpdMacText, 13), std::string("000CD7001001") + '\0');
    EXPECT_EQ(vpd(kVpdDateCode, 4), "9540");
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i <= kVpdChecksum; ++i) sum = std::uint8_t(sum + now[kVpdAddress + i]);
    EXPECT_EQ(sum, 0);
    EXPECT_TRUE(backup_holds_original());

    EXPECT_EQ(fwtest::without_percent(output.out),
              "0/9 - Init\n*** Currently in flash ***\n" + summary +
                  "Rom Image        : fiber_romimage\n"
                  "1/9 - Extracting Romimage\n"
                  "2/9 - Copying reserved area\n[progress]\n"
                  "Updating VPD area...\n"
                  "3/9 - Calculating MD5\n[progress]\n"
                  "4/9 - Backing up current flash\n[progress]\n"
                  "Backup file : \"" + fwtest::kFiberBackup + "\" - completed successfully.\n"
                  "WARNING: This is a very sensitive operation.\nDo not interrupt until operation is complete.\n"
                  "Taking Corvel NIC offline...\n"
                  "5/9 - Erasing flash\n"
                  "6/9 - Updating flash\n[progress]\n"
                  "7/9 - Verifying Flash MD5\n[progress]\n"
                  "Flashing completed successfully.\n"
                  "Reload driver for firmware to take effect\n"
                  "Corvel NIC is online now...\n"
                  "8/9 - Performing cleanup\n"
                  "9/9 - Finished\n");
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(flash_progress(session_).stage, 9);
    EXPECT_EQ(flash_progress(session_).percent, 100);
    expect_board_safe();
    EXPECT_EQ(board().core(0).halts, 1u);
    EXPECT_EQ(board().flash_stats.writes_while_cores_running, 0u);
    EXPECT_EQ(board().flash().stats.nor_conflicts, 0u);

    std::int32_t verified = -1;
    const Output check = capture([&] { verified = verify_flash(session_); });
    EXPECT_EQ(verified, 0) << check.err;
}

// The board's MAC region is copied whole: all 128 slots and what follows
// them up to the end of the region, and not one byte more. The board's
// region and the byte after it hold a pattern unlike the image's (which is
// erased past its ports), so a copy one word short or long shows.
TEST_F(UpdateTest, CopiesTheWholeMacRegionOfTheBoardAndNothingBeyond) {
    for (std::uint32_t i = 0; i <= kMacRegionSize; ++i)
        board().poke_flash_byte(kMacRegionAddress + i, std::uint8_t(0x11 + i * 7));
    prepare_board();
    ASSERT_NE(original_[kMacRegionAddress + kMacRegionSize], image_[kMacRegionAddress + kMacRegionSize]);
    Output output;
    ASSERT_EQ(update(output), 0) << output.err;

    const std::vector<std::uint8_t> now = flash();
    for (std::uint32_t i = 0; i < kMacRegionSize; ++i)
        ASSERT_EQ(now[kMacRegionAddress + i], original_[kMacRegionAddress + i]) << "region byte " << i;
    EXPECT_EQ(now[kMacRegionAddress + kMacRegionSize], image_[kMacRegionAddress + kMacRegionSize]);
    EXPECT_EQ(now, expected_flash());
}

TEST_F(UpdateTest, ImageWithoutVpdIsWrittenAsItIs) {
    cvsim::ImageConfig config = new_image_config();
    config.vpd = false;
    image_ = write_image(in_work_dir("images"), image_name(), config);
    Output output;
    EXPECT_EQ(update(output), 0);
    EXPECT_EQ(output.err, "No VPD area in romimage\n");
    EXPECT_EQ(output.out.find("Updating VPD area"), std::string::npos);
    EXPECT_EQ(flash_bytes(kVpdAddress, kVpdSize), std::vector<std::uint8_t>(kVpdSize, 0xFF));
    EXPECT_EQ(flash(), expected_flash());
}

struct BoardCase {
    const char* label;
    std::uint32_t board_type;
    const char* serial;
    int ports;
    const char* closing;
};

class UpdateClosingTest : public UpdateTest, public testing::WithParamInterface<BoardCase> {
protected:
    void SetUp() override {
        FirmwareTest::SetUp();
        const BoardCase& c = GetParam();
        use_rig(single_board_rig(c.board_type, c.serial, c.ports));
        prepare_board();
    }
};

TEST_P(UpdateClosingTest, ClosingMessageFollowsThePortCount) {
    Output output;
    EXPECT_EQ(update(output), 0) << output.err;
    const std::string tail = std::string("Flashing completed successfully.\n") + GetParam().closing +
                             "Corvel NIC is online now...\n8/9 - Performing cleanup\n9/9 - Finished\n";
    ASSERT_GE(output.out.size(), tail.size());
    EXPECT_EQ(output.out.substr(output.out.size() - tail.size()), tail);
    EXPECT_EQ(flash(), expected_flash());
}

INSTANTIATE_TEST_SUITE_P(
    Boards, UpdateClosingTest,
    testing::Values(BoardCase{"Four1G", 10, "MG1A0042", 4, "Reboot system for firmware to take effect\n"},
                    BoardCase{"Fiber", 11, "IF2B0005", 1, "Reload driver for firmware to take effect\n"},
                    BoardCase{"BladeA", 13, "MZ3C0007", 2, "Reboot system for firmware to take effect\n"},
                    BoardCase{"BladeB", 14, "VM4B0011", 2, "Reboot system for firmware to take effect\n"},
                    BoardCase{"Cable", 15, "CK5A0023", 1, "Reload driver for firmware to take effect\n"}),
    [](const testing::TestParamInfo<BoardCase>& info) { return std::string(info.param.label); });

// ---- failures before the flash is touched ---------------------------------------

// Files named flashbackup... in the working directory.
std::vector<std::string> backup_files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename().string().rfind("flashbackup", 0) == 0)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}


// Checks shared by the failures that leave the flash as it was.
void expect_untouched(Session& session, const std::vector<std::uint8_t>& original, cvsim::Board& board) {
    EXPECT_TRUE(board.flash_data() != nullptr &&
                std::equal(original.begin(), original.end(), board.flash_data()));
    EXPECT_EQ(board.core(0).halts, 0u);
    EXPECT_EQ(board.flash().stats.bulk_erases, 0u);
    EXPECT_EQ(flash_progress(session).stage, 9);
}

// The update reads the board afresh after the check: a read that fails
// then stops it as at the check.
TEST_F(UpdateTest, UserAreaUnreadable) {
    CheckedImage checked = check();
    cvsim::FaultPlan plan;
    plan.fail_word_read(kUserAreaAddress + 0x20);
    arm(plan);
    Output output;
    EXPECT_EQ(update(output, std::move(checked)), 12);
    EXPECT_EQ(output.out, "0/9 - Init\n9/9 - Finished\n");
    EXPECT_EQ(output.err, "");
    expect_untouched(session_, original_, board());
    expect_board_safe();
}

TEST_F(UpdateTest, BoardTypeUnreadable) {
    CheckedImage checked = check();
    cvsim::FaultPlan plan;
    plan.fail_word_read(kBoardTypeAddress);
    arm(plan);
    Output output;
    EXPECT_EQ(update(output, std::move(checked)), 31);
    // The summary fails on the same word first.
    EXPECT_EQ(output.out, "0/9 - Init\n*** Currently in flash ***\n9/9 - Finished\n");
    EXPECT_EQ(output.err, "Cannot get boardtype from flash\nCannot get boardtype from flash\n");
    expect_untouched(session_, original_, board());
    expect_board_safe();
}

// An image checked on one board is not written to another: here one
// without any image.
TEST_F(UpdateTest, BoardWithoutImage) {
    CheckedImage checked = check();
    ASSERT_EQ(select_adapter(session_, 1), 0);  // the Twin 1G board
    Output output;
    EXPECT_EQ(update(output, std::move(checked)), 27);
    EXPECT_EQ(fwtest::stage_lines(output.out), stages({0, 9}));
    EXPECT_EQ(output.err, "Bad Board Type - unknown rom image\n");
    EXPECT_EQ(flash_progress(session_).stage, 9);
    EXPECT_EQ(rig().board(1).core(0).halts, 0u);
}

// An image checked for another board's name is refused before anything
// is read beyond the board's user area and type.
TEST_F(UpdateTest, ImageCheckedForAnotherBoardIsRefused) {
    CheckedImage checked = check();
    ASSERT_TRUE(checked.ok());
    checked.name = "four_romimage";
    Output output;
    EXPECT_EQ(update(output, std::move(checked)), -1);
    EXPECT_EQ(fwtest::stage_lines(output.out), stages({0, 9}));
    EXPECT_EQ(output.err, "The image four_romimage was checked for another board\n");
    expect_untouched(session_, original_, board());
    expect_board_safe();
}

// The image is read once, by the check: a file replaced or removed after
// it changes nothing of what the update writes.
class UpdateOfAChangedFileTest : public UpdateTest, public testing::WithParamInterface<bool> {};

TEST_P(UpdateOfAChangedFileTest, WritesTheBytesItChecked) {
    const bool removed = GetParam();
    CheckedImage checked = check();
    ASSERT_TRUE(checked.ok());
    EXPECT_EQ(checked.path, image_path());
    EXPECT_EQ(checked.version, 0x012C0104u);
    if (removed) {
        fs::remove(image_path());
    } else {
        cvsim::ImageConfig other = new_image_config();
        other.firmware = cvsim::Version{5, 0, 1};
        other.firmware_seed ^= 0x5A5A;
        write_image(in_work_dir("images"), image_name(), other);
    }
    Output output;
    EXPECT_EQ(update(output, std::move(checked)), 0) << output.err;
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(flash(), expected_flash());
    EXPECT_EQ(record_u32(flash(), kImageVersionOffset), 0x012C0104u);
}

INSTANTIATE_TEST_SUITE_P(Files, UpdateOfAChangedFileTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Removed" : "Replaced");
                         });

// The update as its callers run it stops at a failed check: the image
// missing, a directory too long for the image path, a search that finds
// nothing. Nothing is staged, nothing written.
TEST_F(UpdateTest, FailedCheckStopsTheUpdateBeforeItStarts) {
    struct Case {
        const char* label;
        std::function<void()> arrange;
        std::string directory;
        bool search;
        std::int32_t result;
        std::string err;
    };
    const std::string too_long(kMaxPathLength, 'd');
    const Case cases[] = {
        {"image missing", [&] { fs::remove(image_path()); }, in_work_dir("images"), false, 16,
         "Can't open file " + image_path() + " for reading.\n"},
        {"directory too long", [] {}, too_long, false, 16,
         "Image directory too long: the image path may hold at most 511 characters\n"},
        {"search fails", [] {}, "", true, 21, "'BASEDIR' is not defined\nFailed to locate Corvel NIC binaries\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.arrange();
        std::int32_t result = 0;
        const Output output =
            capture([&] { result = update_firmware(session_, c.search ? nullptr : c.directory.c_str()); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(fwtest::stage_lines(output.out), stages({}));
        if (c.search)
            EXPECT_NE(output.err.find(c.err), std::string::npos) << output.err;
        else
            EXPECT_EQ(output.err, c.err);
        EXPECT_TRUE(std::equal(original_.begin(), original_.end(), board().flash_data()));
        EXPECT_EQ(board().core(0).halts, 0u);
        EXPECT_TRUE(backup_files().empty());
    }
    expect_board_safe();
}

// ---- the backup ------------------------------------------------------------------

// Two updates within one second (the fixture's clock stands still) to an
// image of the same version: the second backup must not replace the first.
TEST_F(UpdateTest, TwoUpdatesInOneSecondKeepBothBackups) {
    cvsim::ImageConfig config = new_image_config();
    config.firmware = cvsim::Version{3, 4, 120};  // the board's: both backups get one name
    prepare_board(&config);
    Output output;
    ASSERT_EQ(update(output), 0) << output.err;
    const std::vector<std::uint8_t> after_first = flash();
    ASSERT_NE(after_first, original_);
    std::string used;
    output = capture([&] { EXPECT_EQ(update_firmware(session_, in_work_dir("images").c_str(), &used), 0); });

    const std::string second = std::string(fwtest::kFiberBackup) + "_2";
    EXPECT_EQ(used, second);
    EXPECT_NE(output.out.find("Backup file : \"" + second + "\" - completed successfully.\n"), std::string::npos);
    EXPECT_EQ(backup_files(), (std::vector<std::string>{fwtest::kFiberBackup, second}));
    EXPECT_TRUE(backup_holds_original());
    EXPECT_EQ(fwtest::read_file(in_work_dir(second)), after_first);
}

// The name the update announces is the one it restores from: here the
// plain name and "_2" are taken by files of others.
TEST_F(UpdateTest, RestoreAfterAFailedWriteTakesTheBackupUnderTheNameItUsed) {
    fs::create_directories(in_work_dir(fwtest::kFiberBackup));
    const std::vector<std::uint8_t> stranger(kFlashSize, 0x5A);
    fwtest::write_file(in_work_dir(std::string(fwtest::kFiberBackup) + "_2"), stranger);
    cvsim::FaultPlan plan;
    plan.fail_word_write(0x200000).times = 1;
    arm(plan);
    Output output;
    std::int32_t result = 0;
    std::string used;
    output = capture([&] { result = update_firmware(session_, in_work_dir("images").c_str(), &used); });
    EXPECT_EQ(result, 14);
    const std::string third = std::string(fwtest::kFiberBackup) + "_3";
    EXPECT_EQ(used, third);
    EXPECT_NE(output.out.find("Backup file : \"" + third + "\""), std::string::npos);
    EXPECT_EQ(flash(), original_);
    EXPECT_EQ(fwtest::read_file(in_work_dir(third)), original_);
    EXPECT_EQ(fwtest::read_file(in_work_dir(std::string(fwtest::kFiberBackup) + "_2")), stranger);
    expect_board_safe();
}

TEST_F(UpdateTest, FolderThatTakesNoFileStopsBeforeTheErase) {
    fs::create_directories(in_work_dir("gone"));
    fs::current_path(in_work_dir("gone"));
    std::error_code error;
    // Windows keeps a process's working folder from being removed.
    if (!fs::remove(in_work_dir("gone"), error)) {
        fs::current_path(work_dir());
        GTEST_SKIP() << "the working folder cannot be removed here";
    }
    Output output;
    EXPECT_EQ(update(output), 16);
    fs::current_path(work_dir());
    EXPECT_EQ(fwtest::stage_lines(output.out), stages({0, 1, 2, 3, 4, 8, 9}));
    const std::string expected_start =
        std::string("Failed to use ") + fwtest::kFiberBackup + " for flash backup\nCannot create ";
    EXPECT_EQ(output.err.rfind(expected_start, 0), 0u) << output.err;
    expect_untouched(session_, original_, board());
    expect_board_safe();
}

// A backup that is not on the disk whole, or reads back otherwise than the
// flash was read, stops the update before anything is erased.
class UpdateBackupNotOnDiskTest : public UpdateTest, public testing::WithParamInterface<DurableStep> {
protected:
    void TearDown() override {
        fail_durable_step_for_tests(std::nullopt);
        UpdateTest::TearDown();
    }
};

TEST_P(UpdateBackupNotOnDiskTest, StopsWith16BeforeTheErase) {
    fail_durable_step_for_tests(GetParam());
    Output output;
    EXPECT_EQ(update(output), 16);
    EXPECT_EQ(fwtest::stage_lines(output.out), stages({0, 1, 2, 3, 4, 8, 9}));
    EXPECT_EQ(output.out.find("completed successfully"), std::string::npos);
    EXPECT_NE(output.err.find(fwtest::kFiberBackup), std::string::npos) << output.err;
    EXPECT_TRUE(backup_files().empty());
    expect_untouched(session_, original_, board());
    expect_board_safe();
}

INSTANTIATE_TEST_SUITE_P(Steps, UpdateBackupNotOnDiskTest,
                         testing::Values(DurableStep::create, DurableStep::write, DurableStep::sync_file,
                                         DurableStep::sync_folder, DurableStep::read_back));

// The backup is synced, file then folder, before the bulk erase.
TEST_F(UpdateTest, BackupIsSyncedWithItsFolderBeforeTheErase) {
    const std::string trace = in_work_dir("fsync-trace.txt");
    fwtest::set_environment(kFsyncTraceVariable, trace.c_str());
    std::vector<std::string> lines_at_erase;
    bool erased = false;
    set_hook([&](fwtest::HookedRequest& request) {
        if (erased || request.command != kCmdWriteRegister || request.address != reg::kRomInstruction ||
            request.value != flash_op::kBulkErase)
            return;
        erased = true;
        std::ifstream in(trace, std::ios::binary);
        for (std::string line; std::getline(in, line);) lines_at_erase.push_back(line);
    });
    Output output;
    const std::int32_t result = update(output);
    fwtest::set_environment(kFsyncTraceVariable, nullptr);
    EXPECT_EQ(result, 0) << output.err;
    ASSERT_TRUE(erased);
    const std::string folder = fs::current_path().string();
    const std::string backup = (fs::current_path() / fwtest::kFiberBackup).string();
    EXPECT_EQ(lines_at_erase, (std::vector<std::string>{"created " + backup, "synced " + backup + " 4194304",
                                                        "synced-dir " + folder}));
}

TEST_F(UpdateTest, FlashLockUnavailableBeforeErasing) {
    // Another agent takes the lock once the backup has read the last word.
    bool backup_done = false;
    set_hook([&backup_done](fwtest::HookedRequest& request) {
        if (request.command == kCmdReadFlashWord && request.address == kLastFlashWord) backup_done = true;
        if (backup_done && request.command == kCmdReadRegister && request.address == kFlashLockAcquireRegister)
            request.answered = true;  // reads 0: held by someone else
    });
    Output output;
    EXPECT_EQ(update(output), 9);
    EXPECT_EQ(fwtest::stage_lines(output.out), stages({0, 1, 2, 3, 4, 8, 9}));
    EXPECT_NE(output.out.find("completed successfully.\nWARNING"), std::string::npos);
    EXPECT_EQ(output.out.find("Taking Corvel NIC offline"), std::string::npos);
    EXPECT_EQ(output.err, "");
    EXPECT_TRUE(backup_holds_original());
    expect_untouched(session_, original_, board());
    expect_board_safe();
}

// ---- failures on the flash ------------------------------------------------------

// A chip that stays protected ignores the bulk erase without a word; the
// image written over the old content would corrupt it.
TEST_F(UpdateTest, ProtectionThatCannotBeRemovedLeavesTheFlashAsItIs) {
    cvsim::FaultPlan plan;
    plan.driver_status(2, 5, 0x0931000C, 0x0931000C).times = 1;  // the status write of the unprotect is lost
    arm(plan);
    Output output;
    EXPECT_EQ(update(output), -1);
    EXPECT_EQ(output.err, "Cannot remove the flash's write protection\n");
    EXPECT_EQ(fwtest::stage_lines(output.out), stages({0, 1, 2, 3, 4, 5, 8, 9}));
    EXPECT_EQ(rig().command_count(kCmdWriteFlashWord), 0u);
    EXPECT_EQ(flash(), original_);
    EXPECT_TRUE(backup_holds_original());
    expect_board_safe();
}

TEST_F(UpdateTest, EraseTimeOutRestoresTheBackup) {
    cvsim::FaultPlan plan;
    plan.board_faults.bulk_erase_hangs = 1;
    arm(plan);
    Output output;
    EXPECT_EQ(update(output), -1);
    EXPECT_EQ(fwtest::stage_lines(output.out), stages({0, 1, 2, 3, 4, 5, 8, 9}));
    EXPECT_NE(fwtest::without_percent(output.out)
                  .find("5/9 - Erasing flash\nError waiting for rom done\nRom Bulk Erase wait failed!!!\n"
                        "Firmware version From Board: 3.4.120\nFirmware version From Backup-file: 3.4.120\n"),
              std::string::npos);
    EXPECT_NE(output.out.find("Restoring flash...\n"), std::string::npos);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(flash(), original_);
    EXPECT_TRUE(backup_holds_original());
    EXPECT_EQ(flash_progress(session_).stage, 9);
    expect_board_safe();
}

TEST_F(UpdateTest, WriteFailurePartWayRestoresTheBackup) {
    cvsim::FaultPlan plan;
    plan.fail_word_write(0x200000).times = 1;  // half way, long before the user area
    arm(plan);
    Output output;
    EXPECT_EQ(update(output), 14);
    EXPECT_EQ(fwtest::stage_lines(output.out), stages({0, 1, 2, 3, 4, 5, 6, 8, 9}));
    // The serial check passes on the serial number read before the erase;
    // the reserved area, erased by then, comes back from the backup.
    EXPECT_EQ(output.err, "Failed to write " + image_path() +
                              " to flash.\n"
                              "WARNING: Erased words of the board's reserved area are taken from the backup file.\n");
    EXPECT_NE(output.out.find("Restoring flash...\n"), std::string::npos);
    EXPECT_EQ(flash(), original_);
    EXPECT_TRUE(backup_holds_original());
    expect_board_safe();
}

TEST_F(UpdateTest, DigestMismatchLeavesTheNewContent) {
    // A word write that the chip silently drops.
    constexpr std::uint32_t kLostWord = 0x50000;
    ASSERT_NE(record_u32(image_, kLostWord), 0xFFFFFFFFu);
    cvsim::FaultPlan plan;
    plan.driver_status(kCmdWriteFlashWord, 0, kLostWord, kLostWord);
    arm(plan);
    Output output;
    EXPECT_EQ(update(output), 13);
    EXPECT_EQ(fwtest::stage_lines(output.out), stages({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(output.err.find("Error in MD5 of flash sector 5\n"), 0u);
    const std::string tail = " Error in MD5 of sector 5 of flash\nMD5 of flash didn't match.\n";
    ASSERT_GE(output.err.size(), tail.size());
    EXPECT_EQ(output.err.substr(output.err.size() - tail.size()), tail);
    EXPECT_EQ(output.out.find("Restoring flash"), std::string::npos);
    std::vector<std::uint8_t> expected = expected_flash();
    std::fill_n(expected.begin() + kLostWord, 4, 0xFF);
    EXPECT_EQ(flash(), expected);
    EXPECT_TRUE(backup_holds_original());
    expect_board_safe();
}

}  // namespace
}  // namespace cv
