/*
 * Supports the flash tests by sealing the user sector's digest, either in a sector image or in a
 * simulated board, and by building a rig with two fiber boards. It also provides the FlashTest
 * fixture. SetUp installs an interceptor that routes every register request through intercept,
 * swaps in the default rig, and moves into a fresh temporary directory. Read and write hooks set
 * by the test are consulted on each request; kill_controller_for builds a pair that share the last
 * ROM instruction written. TearDown reverses SetUp: it restores the directory, removes the
 * temporary one and drops the interceptor and rig.
 */
#include "flash_test_support.h"

#include <cstdio>
#include <memory>
#include <random>

#include "adapter_selection.h"
#include "digest_table.h"
#include "md5_digest.h"
#include "flash_layout.h"
#include "request_block.h"
#include "rom_controller.h"
#include "sim_digest.h"

namespace cv::flashtest {

// Hashes a copy after apply_digest_exclusion, so the caller's sector changes only in its digest
// slot. The slot's offset in the vector is the slot address minus the sector's start address.
void seal_user_sector_image(std::vector<std::uint8_t>& sector) {
    std::vector<std::uint8_t> hashed = sector;
    apply_digest_exclusion(kUserSectorAddress, hashed.data(), hashed.size());
    Md5Computation hash;
    hash.add(hashed.data(), hashed.size());
    store_digest_slot(sector.data() + (digest_slot_address(kUserSector) - kUserSectorAddress), hash.finish());
}

// Seals the sector directly in the board's flash, using the simulator's own digest routine.
void seal_user_sector(cvsim::Board& board) {
    cvsim::store_digest_slot(board.flash_data(), kUserSector, cvsim::sector_digest(board.flash_data(), kUserSector));
}

// Keeps only the first board of the default config and appends a copy of it. The copy differs in
// name, flash file, serial, device and MAC, so the two boards can be told apart.
std::unique_ptr<cvsim::Rig> two_fiber_rig() {
    cvsim::RigConfig config = cvsim::default_rig_config();
    config.boards.resize(1);  // the 10G Fiber board on device 0
    cvsim::BoardConfig second = config.boards[0];
    second.name = "fiber2";
    second.flash_file = "fiber2.flash";
    second.image.serial = "MX7A0002";
    second.ports[0].device = kSecondFiberDevice;
    cvsim::parse_mac("00:0C:D7:00:30:01", &second.ports[0].mac);
    config.boards.push_back(second);
    std::string error;
    auto rig = cvsim::make_rig(config, &error);
    EXPECT_TRUE(rig) << error;
    return rig;
}

void FlashTest::SetUp() {
    testsupport::set_interceptor([this](testsupport::InterceptedRequest& request) { intercept(request); });
    use_rig(cvsim::make_default_rig());

    old_directory_ = std::filesystem::current_path();
    // A random suffix separates concurrent runs, and remove_all clears anything left under the
    // same name.
    directory_ = std::filesystem::temp_directory_path() / ("cv_flash_" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    std::filesystem::current_path(directory_);
}

void FlashTest::TearDown() {
    std::filesystem::current_path(old_directory_);
    std::error_code ignored;
    // Owner permissions are restored so remove_all can delete a read-only "unwritable" directory.
    // Errors are ignored because that directory may never have been made.
    std::filesystem::permissions(directory_ / "unwritable", std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(directory_, ignored);
    testsupport::reset_interceptor();
    cvsim::set_active_rig_for_tests(nullptr);
}

void FlashTest::use_rig(std::unique_ptr<cvsim::Rig> rig) {
    // The raw pointer is taken before the move hands ownership to the simulator's active-rig slot.
    rig_ = rig.get();
    cvsim::set_active_rig_for_tests(std::move(rig));
    // Counters are reset after probing and selecting, so a test counts only its own traffic.
    ASSERT_EQ(probe_devices(session_), 0);  // forgets the old rig's devices
    ASSERT_EQ(select_adapter(session_, 0), 0);
    rig_->reset_counters();
}

void FlashTest::set_read_hook(RegisterReadHook hook) { read_hook_ = std::move(hook); }

void FlashTest::set_write_hook(RegisterWriteHook hook) { write_hook_ = std::move(hook); }

// The write hook only observes. The read hook may answer the request itself, replacing the reply
// value and marking it answered.
void FlashTest::intercept(testsupport::InterceptedRequest& request) {
    if (request.command == kCmdWriteRegister && write_hook_) write_hook_(request.address, request.value);
    if (request.command == kCmdReadRegister && read_hook_)
        request.answered = read_hook_(request.address, request.reply_value);
}

// Both hooks share the last ROM instruction through a shared_ptr. Status reads return 0 whenever
// dead accepts that instruction.
void FlashTest::kill_controller_for(std::function<bool(std::uint32_t)> dead) {
    auto last = std::make_shared<std::uint32_t>(0);
    set_write_hook([last](std::uint32_t address, std::uint32_t value) {
        if (address == kRomInstructionRegister) *last = value;
    });
    set_read_hook([last, dead](std::uint32_t address, std::uint32_t& value) {
        if (address != kRomStatusRegister || !dead(*last)) return false;
        value = 0;
        return true;
    });
}

void FlashTest::erase_user_sector(cvsim::Board& board) {
    const std::vector<std::uint8_t> erased(kSectorSize, 0xFF);
    board.poke_flash(kUserSectorAddress, erased.data(), erased.size());
}

// Returns true only when the current directory really cannot take new files. For the removed
// variant, that means the removal succeeded.
bool FlashTest::enter_unwritable_directory(Unwritable how) {
    namespace fs = std::filesystem;
    const fs::path inner = directory_ / "unwritable";
    fs::create_directories(inner);
    fs::current_path(inner);
    std::error_code error;
    if (how == Unwritable::removed) return fs::remove(inner, error) && !error;
    fs::permissions(inner, fs::perms::owner_read | fs::perms::owner_exec, error);
    // Root (and Windows) write into it all the same.
    std::FILE* probe = std::fopen("probe", "wb");
    // Failing to create the probe file proves the directory is unwritable, provided the permission
    // change itself succeeded.
    if (probe == nullptr) return !error;
    std::fclose(probe);
    fs::remove("probe", error);
    // The probe was written anyway, so the directory cannot be made unwritable here.
    return false;
}

std::vector<std::uint8_t> FlashTest::flash_bytes(std::uint32_t address, std::uint32_t size) {
    const std::uint8_t* data = board().flash_data() + address;
    return std::vector<std::uint8_t>(data, data + size);
}

}  // namespace cv::flashtest
