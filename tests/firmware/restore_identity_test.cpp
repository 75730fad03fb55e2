// A restore keeps the board's identity unless the file is certainly this
// board's; and it reports success only when the flash verifies. Cases of
// boards met in service: a MAC address written without a driver reload
// since, clones (two boards with one serial number), a ROM image taken for
// a backup, a backup that does not verify, a chip that stays busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "adapter_selection.h"
#include "board_records.h"
#include "firmware_fixture.h"
#include "firmware_update.h"
#include "flash_backup.h"
#include "flash_erase.h"
#include "flash_layout.h"
#include "flash_protection.h"
#include "flash_verify.h"
#include "mac_journal.h"
#include "mac_programming.h"
#include "rom_controller.h"
#include "rom_image.h"
#include "session.h"

namespace cv {
namespace {

using fwtest::capture;
using fwtest::FirmwareTest;
using fwtest::Output;

namespace fs = std::filesystem;

constexpr const char* kNewMacText = "000CD7002002";
const MacAddress kOldMac = {0x00, 0x0C, 0xD7, 0x00, 0x10, 0x01};  // device 0 of the default rig
const MacAddress kNewMac = {0x00, 0x0C, 0xD7, 0x00, 0x20, 0x02};

class RestoreIdentityTest : public FirmwareTest {
protected:
    std::int32_t restore(const std::string& name, Output& output) {
        std::int32_t result = -2;
        output = capture([&] { result = restore_flash_from_file(session_, name.c_str()); });
        return result;
    }

    // What an update killed right after its erase leaves: the whole flash erased.
    void erase_whole_flash() {
        capture([this] {
            static_cast<void>(unprotect_flash(session_));
            ASSERT_EQ(erase_flash(session_), 0);
            static_cast<void>(reprotect_flash(session_));
        });
    }

    void expect_flash_verifies() {
        std::int32_t verified = -1;
        const Output output = capture([&] { verified = verify_flash(session_); });
        EXPECT_EQ(verified, 0) << output.err;
    }
};

// set-mac, then an update cut after its erase, with the driver still
// reporting the old address: the board's own backup holds the new one, and
// the MAC journal shows that it replaced the reported one.
TEST_F(RestoreIdentityTest, MacWrittenThenUpdateKilledComesBackWithoutADriverReload) {
    Output output = capture([this] { EXPECT_EQ(set_mac_address(session_, kNewMacText, 0), 0); });
    ASSERT_EQ(rig().port(0)->mac, (cvsim::MacAddress{{0x00, 0x0C, 0xD7, 0x00, 0x10, 0x01}}));
    capture([this] { ASSERT_EQ(backup_flash_to_file(session_, "own.bin"), 0); });
    const std::vector<std::uint8_t> backup = flash();
    erase_whole_flash();

    EXPECT_EQ(restore("own.bin", output), 0) << output.err;
    EXPECT_NE(output.out.find("Port 0: 00:0C:D7:00:20:02 replaced 00:0C:D7:00:10:01 (macjournal_MX7A0001.txt)"),
              std::string::npos);
    EXPECT_EQ(flash(), backup);
    expect_flash_verifies();
    expect_board_safe();
}

// Without the journal nothing ties the new address to this board.
TEST_F(RestoreIdentityTest, MacWrittenWithoutItsJournalIsRefused) {
    capture([this] { EXPECT_EQ(set_mac_address(session_, kNewMacText, 0), 0); });
    capture([this] { ASSERT_EQ(backup_flash_to_file(session_, "own.bin"), 0); });
    ASSERT_TRUE(fs::remove(in_work_dir(mac_journal_name(fwtest::kFiberSerial))));
    erase_whole_flash();
    const std::vector<std::uint8_t> before = flash();
    Output output;
    EXPECT_EQ(restore("own.bin", output), 5);
    EXPECT_EQ(output.err,
              "WARNING: The serial number on the board is erased; it cannot be checked against the backup file.\n"
              "The backup file gives port 0 the MAC address 00:0C:D7:00:20:02; the driver reports "
              "00:0C:D7:00:10:01\nWrong Backup Romimage!!\n");
    EXPECT_EQ(flash(), before);
}

// A journal line of another board (same serial, another old address) or of
// another port proves nothing for this one.
TEST_F(RestoreIdentityTest, AJournalOfAnotherPortOrAddressIsNotTaken) {
    capture([this] { ASSERT_EQ(backup_flash_to_file(session_, "own.bin"), 0); });
    std::vector<std::uint8_t> file = fwtest::read_file(in_work_dir("own.bin"));
    for (std::size_t k = 0; k < 6; ++k) file[kUserAreaAddress + kUaMacSlots + k] = kNewMac[5 - k];
    fwtest::write_file(in_work_dir("own.bin"), file);
    const MacAddress other = {0x00, 0x0C, 0xD7, 0x00, 0x99, 0x99};
    capture([&] {
        ASSERT_EQ(record_mac_change(session_, MacChange{fwtest::kFiberSerial, 0, other, kNewMac}), 0);
        ASSERT_EQ(record_mac_change(session_, MacChange{fwtest::kFiberSerial, 1, kOldMac, kNewMac}), 0);
    });
    const std::vector<std::uint8_t> before = flash();
    Output output;
    EXPECT_EQ(restore("own.bin", output), 5);
    EXPECT_EQ(output.err,
              "The backup file gives port 0 the MAC address 00:0C:D7:00:20:02; the driver reports "
              "00:0C:D7:00:10:01\nWrong Backup Romimage!!\n");
    EXPECT_EQ(flash(), before);
}

// Two single-port boards with one serial number, each with its own MAC.
class CloneRestoreTest : public RestoreIdentityTest {
protected:
    void SetUp() override {
        FirmwareTest::SetUp();
        cvsim::RigConfig config;
        for (int device = 0; device < 2; ++device) {
            cvsim::BoardConfig board;
            board.name = device == 0 ? "first" : "second";
            board.board_type = 11;
            board.image.serial = "MX7A0001";
            cvsim::PortConfig port;
            port.device = device;
            port.port_number = 0;
            port.mac.bytes[2] = 0xD7;
            port.mac.bytes[5] = std::uint8_t(0x51 + device);
            port.name = "Corvel adapter";
            board.ports.push_back(port);
            config.boards.push_back(board);
        }
        std::string error;
        use_rig(cvsim::make_rig(config, &error));
    }
};

TEST_F(CloneRestoreTest, TheOtherClonesBackupIsRefused) {
    capture([this] { ASSERT_EQ(backup_flash_to_file(session_, "first.bin"), 0); });
    ASSERT_EQ(select_adapter(session_, 1), 0);
    cvsim::Board& second = *rig().board_of_device(1);
    const std::vector<std::uint8_t> before(second.flash_data(), second.flash_data() + kFlashSize);
    Output output;
    EXPECT_EQ(restore("first.bin", output), 5);
    EXPECT_EQ(output.err,
              "The backup file gives port 0 the MAC address 00:00:D7:00:00:51; the driver reports "
              "00:00:D7:00:00:52\nWrong Backup Romimage!!\n");
    EXPECT_EQ(output.out, "");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), second.flash_data()));
    EXPECT_EQ(second.core(0).halts, 0u);
}

// Every port of a board counts, not only the one the restore was asked for.
TEST_F(RestoreIdentityTest, AnotherPortsAddressDecidesOnATwinBoard) {
    ASSERT_EQ(select_adapter(session_, 1), 0);  // port 0 of the twin board; port 1 is device 2
    cvsim::Board& twin = *rig().board_of_device(1);
    capture([this] { ASSERT_EQ(backup_flash_to_file(session_, "twin.bin"), 0); });
    std::vector<std::uint8_t> file = fwtest::read_file(in_work_dir("twin.bin"));
    file[kUserAreaAddress + kUaMacSlots + kUaMacSlotSize] ^= 0x40;  // port 1's last address byte
    fwtest::write_file(in_work_dir("twin.bin"), file);
    const std::vector<std::uint8_t> before(twin.flash_data(), twin.flash_data() + kFlashSize);
    Output output;
    EXPECT_EQ(restore("twin.bin", output), 5);
    EXPECT_NE(output.err.find("The backup file gives port 1 the MAC address"), std::string::npos) << output.err;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), twin.flash_data()));
}

// A ROM image carrying the board's serial number has no MAC addresses:
// written back it would erase them.
TEST_F(RestoreIdentityTest, ARomImageIsRefusedAndTheMacsAreKept) {
    cvsim::ImageConfig config = new_image_config();
    config.serial = fwtest::kFiberSerial;
    config.macs.clear();
    write_image(work_dir(), "fiber_romimage", config);
    const std::vector<std::uint8_t> before = flash();
    Output output;
    EXPECT_EQ(restore("fiber_romimage", output), 5);
    EXPECT_EQ(output.err,
              "fiber_romimage is a ROM image, not a backup: it holds no MAC address for this board\n"
              "Wrong Backup Romimage!!\n");
    EXPECT_EQ(flash(), before);
}

// The restore writes what the file holds; when that does not verify, the
// restore does not report success.
TEST_F(RestoreIdentityTest, ABackupThatDoesNotVerifyEndsWith13) {
    capture([this] { ASSERT_EQ(backup_flash_to_file(session_, "own.bin"), 0); });
    std::vector<std::uint8_t> file = fwtest::read_file(in_work_dir("own.bin"));
    file[sector_base(10) + 0x100] ^= 0x01;
    fwtest::write_file(in_work_dir("own.bin"), file);
    Output output;
    EXPECT_EQ(restore("own.bin", output), 13);
    EXPECT_NE(output.err.find("Error in MD5 of flash sector 10\n"), std::string::npos) << output.err;
    EXPECT_EQ(output.err.substr(output.err.size() - 27), "MD5 of flash didn't match.\n");
    EXPECT_EQ(output.out.find("Reload driver"), std::string::npos);
    EXPECT_EQ(flash(), file);
    expect_board_safe();
}

// ---- a bulk erase the chip takes but does not complete -------------------------

// Each wait for the chip is cut to kWaitPasses polls.
constexpr std::uint32_t kWaitPasses = 2000;

class BusyEraseTest : public RestoreIdentityTest {
protected:
    void SetUp() override {
        RestoreIdentityTest::SetUp();
        set_erase_wait_passes_for_tests(kWaitPasses);
    }
    void TearDown() override {
        set_erase_wait_passes_for_tests(0);
        RestoreIdentityTest::TearDown();
    }
    // The chip stays busy after a bulk erase for `extra` status polls beyond
    // what one wait for it allows.
    void erase_stays_busy_for(std::uint32_t extra) { board().flash().set_erase_busy_polls(3, kWaitPasses + extra); }
};

constexpr char kStayedBusy[] = "The flash erase did not complete: the chip stayed busy\n";

TEST_F(BusyEraseTest, TheRestoreWaitsOnceMoreAndWritesTheBackup) {
    capture([this] { ASSERT_EQ(backup_flash_to_file(session_, "own.bin"), 0); });
    const std::vector<std::uint8_t> original = flash();
    erase_stays_busy_for(100);
    Output output;
    EXPECT_EQ(restore("own.bin", output), 0) << output.err;
    EXPECT_EQ(output.err, kStayedBusy);
    EXPECT_EQ(flash(), original);
    expect_board_safe();
}

TEST_F(BusyEraseTest, TheRestoreNamesItsFileWhenTheChipStaysBusy) {
    capture([this] { ASSERT_EQ(backup_flash_to_file(session_, "own.bin"), 0); });
    erase_stays_busy_for(2 * kWaitPasses);
    Output output;
    EXPECT_EQ(restore("own.bin", output), -1);
    EXPECT_EQ(output.err, std::string(kStayedBusy) +
                              "The flash may be partly or wholly erased. Power-cycle the board, then restore own.bin\n"
                              "Failed to erase flash!!\n");
    EXPECT_EQ(output.err.find("write protection"), std::string::npos);
}

// The update's erase: a chip that stays busy gets no restore (it would take
// no erase or status write); the operator is told the cause, the backup and
// the next step instead of "Cannot remove the flash's write protection".
TEST_F(BusyEraseTest, TheUpdateNamesTheBackupWhenTheChipStaysBusy) {
    write_image(in_work_dir("images"), fwtest::kFiberImage, new_image_config());
    erase_stays_busy_for(2 * kWaitPasses);
    std::int32_t result = 0;
    const Output output = capture([&] { result = update_firmware(session_, in_work_dir("images").c_str()); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(output.err, std::string(kStayedBusy) +
                              "The flash may be partly or wholly erased. Power-cycle the board, then restore " +
                              fwtest::kFiberBackup + "\n");
    EXPECT_EQ(output.out.find("Restoring flash..."), std::string::npos);
    EXPECT_TRUE(fs::exists(in_work_dir(fwtest::kFiberBackup)));
}

TEST_F(BusyEraseTest, TheUpdateRestoresTheBackupOnceTheChipSettles) {
    write_image(in_work_dir("images"), fwtest::kFiberImage, new_image_config());
    const std::vector<std::uint8_t> original = flash();
    erase_stays_busy_for(100);
    std::int32_t result = 0;
    const Output output = capture([&] { result = update_firmware(session_, in_work_dir("images").c_str()); });
    EXPECT_EQ(result, -1);
    // The restore's own erase is as slow, and is waited for the same way.
    EXPECT_EQ(output.err, std::string(kStayedBusy) +
                              "WARNING: Erased words of the board's reserved area are taken from the backup file.\n" +
                              kStayedBusy);
    EXPECT_NE(output.out.find("Restoring flash..."), std::string::npos);
    EXPECT_EQ(flash(), original);
    expect_flash_verifies();
    expect_board_safe();
}

}  // namespace
}  // namespace cv
