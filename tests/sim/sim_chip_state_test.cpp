// The chip state that outlives a program: the flash status register, the
// flash and sensor semaphores with their owner tags and the processor cores
// live in the rig directory beside each flash, so that every program using
// the rig sees one chip. Each test says which event it models:
//   - programs at once: two rigs loaded from one directory in this process;
//   - a power cut of the host: a helper process killed half way, the state
//     then read by this process (a second program) or by mkrig (a third);
//   - a power cycle of the board: Rig::power_cycle_board or mkrig --power-cycle.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>

#include "rig.h"
#include "sim_client.h"
#include "sim_process.h"
#include "sim_rig_file.h"

namespace {

namespace fs = std::filesystem;
using simtest::Client;

constexpr std::uint32_t kFlashLockAcquire = 0x0611C010;
constexpr std::uint32_t kFlashLockOwner = 0x08202100;
constexpr std::uint32_t kToolOwnerTag = 0x06A106A1;
constexpr std::uint32_t kMonitorOwnerTag = 0x48414C00;
constexpr std::uint8_t kProtectBits = 0x1C;
constexpr std::uint8_t kTopSectorsProtected = 0x08;
constexpr std::uint8_t kWriteEnableLatch = 0x02;
constexpr int kFiber = 0;  // board 0, device 0
constexpr int kTwin = 1;   // board 1, devices 1 and 2

class ChipStateRig : public ::testing::Test {
protected:
    void SetUp() override {
        dir = simtest::make_temp_directory("chip");
        std::string error;
        ASSERT_TRUE(cvsim::create_rig_directory(config, dir, &error)) << error;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::unique_ptr<cvsim::Rig> load() {
        std::string error;
        std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig(dir, &error);
        EXPECT_TRUE(rig) << error;
        return rig;
    }
    // The helper process takes the twin board (device 1) half way through a
    // flash rewrite and is killed there.
    void kill_helper_mid_flash(const char* device = "1") {
        const std::string out = cvsim::join_path(dir, "helper.out");
        const int status =
            simtest::run_program(simtest::sibling_program("sim_rig_helper"), {"midflash", dir, device, "die"}, out);
        ASSERT_NE(status, 0) << "the helper was not killed";
        ASSERT_EQ(simtest::read_text_file(out), "done\n");
    }
    std::string run_mkrig(const char* option, int expected_status = 0) {
        const std::string out = cvsim::join_path(dir, "mkrig.out");
        EXPECT_EQ(simtest::run_program(simtest::sibling_program("mkrig"), {option, dir}, out), expected_status);
        return simtest::read_text_file(out);
    }

    cvsim::RigConfig config = cvsim::default_rig_config();
    std::string dir;
};

// Programs at once.
TEST_F(ChipStateRig, TwoProgramsSeeOneChip) {
    auto first = load();
    auto second = load();
    ASSERT_TRUE(first && second);
    Client a(*first, 1), b(*second, 2);  // the twin board through either port

    ASSERT_EQ(a.lock_flash(10), 0);
    EXPECT_EQ(b.rd(kFlashLockAcquire), 0u) << "the other program holds the lock";
    EXPECT_EQ(b.rd(kFlashLockOwner), kToolOwnerTag);
    a.unlock_flash();
    EXPECT_EQ(b.lock_flash(10), 0) << "released by the first program";
    b.unlock_flash();

    ASSERT_EQ(a.unprotect_flash(), 0);
    EXPECT_EQ(second->board(kTwin).flash().status(), kWriteEnableLatch) << "unprotected, latch set";
    a.wr(0x09310008, 0x200000);
    a.wr(0x09310010, 3);
    a.wr(0x09310004, 0xD8);  // sector erase, not waited for
    EXPECT_TRUE(second->board(kTwin).flash().busy()) << "the erase's busy time shows in the other program";
    EXPECT_EQ(b.wait_flash_ready(), 0);
    EXPECT_FALSE(first->board(kTwin).flash().busy());

    a.take_offline();
    EXPECT_FALSE(second->board(kTwin).any_core_online());
    b.bring_online();
    EXPECT_TRUE(first->board(kTwin).all_cores_online());
    EXPECT_EQ(b.reprotect_flash(), 0);
    EXPECT_EQ(first->board(kTwin).flash().status() & kProtectBits, kTopSectorsProtected);

    const cvsim::Board& fiber = second->board(kFiber);
    EXPECT_EQ(fiber.flash().status(), kTopSectorsProtected) << "the other board has a chip of its own";
    EXPECT_FALSE(fiber.flash_lock.held_by_host);
    EXPECT_TRUE(fiber.all_cores_online());
}

// A power cut of the host program; this process is the next program.
TEST_F(ChipStateRig, AKilledProgramLeavesProtectionLocksAndHaltedCores) {
    kill_helper_mid_flash();
    auto rig = load();
    ASSERT_TRUE(rig);
    cvsim::Board& twin = rig->board(kTwin);
    EXPECT_EQ(twin.flash().status(), kWriteEnableLatch) << "protection stays removed, the latch set";
    EXPECT_TRUE(twin.flash_lock.held_by_host);
    EXPECT_EQ(twin.flash_lock.owner_tag, kToolOwnerTag);
    EXPECT_TRUE(twin.sensor_lock.held_by_host);
    EXPECT_EQ(twin.sensor_lock.owner_tag, kMonitorOwnerTag);
    EXPECT_FALSE(twin.any_core_online());
    EXPECT_EQ(rig->board(kFiber).flash().status(), kTopSectorsProtected);
    EXPECT_TRUE(rig->board(kFiber).all_cores_online());

    // The lock stays with the dead program until a release read clears it.
    Client client(*rig, 2);
    EXPECT_EQ(client.lock_flash(), -1);
    client.unlock_flash();
    EXPECT_EQ(client.lock_flash(), 0);
    client.unlock_flash();
}

// A power cut of the host, then a power cycle of the board by a third program.
TEST_F(ChipStateRig, APowerCycleFreesLocksAndCoresButKeepsTheProtectionBits) {
    kill_helper_mid_flash("0");
    EXPECT_EQ(run_mkrig("--state"),
              "board fiber: flash status 0x02; flash lock held (owner 0x06A106A1); sensor lock held (owner "
              "0x48414C00); cores halted halted halted halted\n"
              "board twin: flash status 0x08; flash lock free (owner 0x00000000); sensor lock free (owner "
              "0x00000000); cores online online online online\n");
    // The dead program had cleared the protection bits: the chip keeps them cleared.
    EXPECT_EQ(run_mkrig("--power-cycle"),
              "board fiber: flash status 0x00; flash lock free (owner 0x00000000); sensor lock free (owner "
              "0x00000000); cores online online online online\n"
              "board twin: flash status 0x08; flash lock free (owner 0x00000000); sensor lock free (owner "
              "0x00000000); cores online online online online\n");
    auto rig = load();
    ASSERT_TRUE(rig);
    EXPECT_EQ(Client(*rig, 0).lock_flash(10), 0);
}

// A power cycle of the board, from this program.
TEST_F(ChipStateRig, APowerCycleClearsTheLatchAndBusyTime) {
    auto rig = load();
    ASSERT_TRUE(rig);
    Client client(*rig, 0);
    client.wr(0x09310010, 0);
    client.wr(0x09310004, 0x06);
    client.wr(0x0931000C, 0x9C);
    client.wr(0x09310004, 0x01);  // status write: SRWD and all protection bits, busy for a poll
    client.wr(0x09310004, 0x06);  // ignored while busy
    ASSERT_TRUE(rig->board(kFiber).flash().busy());
    auto other = load();
    ASSERT_TRUE(other);
    other->power_cycle_board(kFiber);
    EXPECT_EQ(rig->board(kFiber).flash().status(), 0x9C) << "stored bits kept, not busy, no latch";
    EXPECT_EQ(rig->board(kFiber).flash().first_protected_sector(), 0u);
}

// Rig directories made before the chip state was kept have no state file.
TEST_F(ChipStateRig, AMissingStateFileIsCreatedAtPowerOn) {
    const std::string state = cvsim::join_path(dir, "twin.flash.state");
    ASSERT_TRUE(fs::exists(state));
    fs::remove(state);
    {
        auto rig = load();
        ASSERT_TRUE(rig);
        EXPECT_TRUE(rig->board(kTwin).chip_state_shared());
        EXPECT_EQ(rig->board(kTwin).chip_state_path(), state);
        EXPECT_EQ(rig->board(kTwin).flash().status(), kTopSectorsProtected);
        Client(*rig, 1).take_offline();
    }
    EXPECT_EQ(fs::file_size(state), sizeof(cvsim::ChipState));
    auto rig = load();
    ASSERT_TRUE(rig);
    EXPECT_FALSE(rig->board(kTwin).any_core_online()) << "the created file is the one used";
    const auto leftovers = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    EXPECT_EQ(leftovers, 5) << "rig.txt, two flash files, two state files: no temporary file left";
}

struct Damage {
    const char* name;
    std::size_t offset;       // byte changed
    std::uint8_t value;
    std::uintmax_t size;      // file size afterwards
    const char* error;        // expected in the load error
};

class DamagedStateFile : public ChipStateRig, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedStateFile, IsRefusedByName) {
    const Damage& damage = GetParam();
    const std::string state = cvsim::join_path(dir, "fiber.flash.state");
    {
        std::fstream file(state, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(damage.offset));
        file.put(char(damage.value));
    }
    fs::resize_file(state, damage.size);
    std::string error;
    EXPECT_FALSE(cvsim::load_rig(dir, &error));
    EXPECT_EQ(error.rfind("board fiber: ", 0), 0u) << error;
    EXPECT_NE(error.find(damage.error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    ChipState, DamagedStateFile,
    ::testing::Values(
        Damage{"Truncated", 0, 'C', sizeof(cvsim::ChipState) - 1, "is not a regular file of exactly 88 bytes"},
        Damage{"ForeignMagic", 0, 'X', sizeof(cvsim::ChipState), "not a chip-state file"},
        Damage{"OtherLayout", offsetof(cvsim::ChipState, layout), 9, sizeof(cvsim::ChipState), "another layout"},
        Damage{"FlagNeitherZeroNorOne", offsetof(cvsim::ChipState, flash_lock), 2, sizeof(cvsim::ChipState),
               "damaged flag"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Register statements of rig.txt that set chip state are its power-on
// values: a later program does not reset what an earlier one left.
TEST_F(ChipStateRig, RegisterStatementsOfChipStateApplyAtPowerOn) {
    config.boards[kFiber].registers = {{kFlashLockOwner, 0x11111111}, {cvsim::reg::core_control(2), 5},
                                       {0x12345678, 9}};
    std::string error;
    ASSERT_TRUE(cvsim::create_rig_directory(config, dir, &error)) << error;
    {
        auto rig = load();
        ASSERT_TRUE(rig);
        EXPECT_EQ(rig->board(kFiber).flash_lock.owner_tag, 0x11111111u);
        EXPECT_EQ(rig->board(kFiber).peek_register(cvsim::reg::core_control(2)), 5u);
        Client client(*rig, 0);
        client.wr(kFlashLockOwner, 0x22222222);
        client.wr(cvsim::reg::core_control(2), 7);
        client.wr(0x12345678, 10);
    }
    auto rig = load();
    ASSERT_TRUE(rig);
    cvsim::Board& fiber = rig->board(kFiber);
    EXPECT_EQ(fiber.flash_lock.owner_tag, 0x22222222u);
    EXPECT_EQ(fiber.peek_register(cvsim::reg::core_control(2)), 7u);
    EXPECT_EQ(fiber.peek_register(0x12345678), 9u) << "plain registers are each program's";
    rig->power_cycle_board(kFiber);
    EXPECT_EQ(fiber.flash_lock.owner_tag, 0x11111111u);
    EXPECT_EQ(fiber.peek_register(cvsim::reg::core_control(2)), 5u);
}

// The built-in rig keeps its chip state in the process, one per rig.
TEST(ChipStateInMemory, EachBuiltInRigHasAChipOfItsOwn) {
    auto first = cvsim::make_default_rig();
    auto second = cvsim::make_default_rig();
    EXPECT_FALSE(first->board(kFiber).chip_state_shared());
    Client a(*first, 0), b(*second, 0);
    ASSERT_EQ(a.lock_flash(10), 0);
    EXPECT_EQ(b.lock_flash(10), 0);
    ASSERT_EQ(a.unprotect_flash(), 0);
    a.take_offline();
    EXPECT_EQ(second->board(kFiber).flash().status(), kTopSectorsProtected);
    EXPECT_TRUE(second->board(kFiber).all_cores_online());
    first->power_cycle_board(kFiber);
    EXPECT_FALSE(first->board(kFiber).flash_lock.held_by_host);
    EXPECT_TRUE(first->board(kFiber).all_cores_online());
    EXPECT_EQ(first->board(kFiber).flash().status(), 0u) << "protection bits are non-volatile";
}

}  // namespace
