// The board claim between programs on one simulated rig: adapterctl runs
// against a board another program holds, a holder killed or stopped, a
// flash lock left by a dead program, a backup taken while an update runs,
// and the two ports of one Twin board given new addresses at once.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <thread>

#include "background_process.h"
#include "ctl_harness.h"
#include "flash_layout.h"
#include "rig.h"
#include "tool_location.h"

namespace cv::claimtest {
namespace {

using ctltest::CtlHarness;
using ctltest::CtlRun;
using ctltest::file_bytes;
using testing::HasSubstr;
namespace fs = std::filesystem;

// The exit status adapterctl and the exports give when the board claim is refused.
constexpr std::uint32_t kRefused = 9;
// A 20 ms claim wait, passed through the environment, so refused runs end quickly.
const std::vector<e2e::EnvChange> kShortWait{{"CV_BOARD_CLAIM_WAIT_MS", "20"}};

// Waits (a few milliseconds at a time, ten seconds at most) for `done`.
template <typename Condition>
bool eventually(Condition done) {
    // The condition is checked first, so one that already holds returns true at once; otherwise it
    // is polled every millisecond until the 10 s deadline.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// `path` with no file there any more.
fs::path removed(const fs::path& path) {
    // fs::remove does not fail on a missing file, so a ready or release file from an earlier run
    // cannot signal early.
    fs::remove(path);
    return path;
}

// claim_helper holding the board of `device` of the harness's rig.
class Holder {
public:
    // ready_ and release_ are declared before process_, so both files are removed before the
    // helper starts.
    Holder(const CtlHarness& harness, int device)
        : ready_(removed(harness.dir() / "held")),
          release_(removed(harness.dir() / "release")),
          process_(e2e::tool_path("claim_helper"), {"hold", std::to_string(device), ready_.string(), release_.string()},
                   {{"CV_NIC_SIM", harness.rig().string()}}, harness.dir(), harness.dir() / "holder.txt") {}
    // Waiting also ends when the helper exits, for example after a refused claim, so a failed
    // start is reported without the full 10 s; it counts as held only if the ready file exists.
    bool wait_until_held() { return eventually([&] { return fs::exists(ready_) || process_.ended(); }) && fs::exists(ready_); }
    // The line a program refused by this holder prints.
    std::string in_use_line(const std::string& device_name) const {
        // The helper's own refusal line names claim_helper and its pid, with the trailing newline
        // a printed line carries.
        return "The board of " + device_name + " is in use by claim_helper (process " + std::to_string(process_.pid()) +
               "); nothing was changed\n";
    }
    int release() {
        // Writing the release file ends the helper's polling loop; wait then returns its exit
        // status, which is 0 after a kept claim.
        std::ofstream(release_) << "go\n";
        return process_.wait();
    }
    BackgroundProcess& process() { return process_; }

private:
    fs::path ready_;
    fs::path release_;
    BackgroundProcess process_;
};

struct RigFiles {
    std::string fiber;
    std::string twin;
    friend bool operator==(const RigFiles&, const RigFiles&) = default;
};

RigFiles flash_files(const CtlHarness& harness) {
    return {file_bytes(harness.flash("fiber.flash")), file_bytes(harness.flash("twin.flash"))};
}

std::vector<std::string> files_in(const fs::path& directory) {
    std::vector<std::string> names;
    // Names are sorted so that comparisons do not depend on directory order.
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The MAC address a slot holds (its bytes are stored last first).
std::string mac_slot(const std::string& flash, int slot) {
    // Offset = kUserAreaAddress + kMacSlots + slot × kMacSlotSize; slot 1 lies one slot size after
    // slot 0. The 6 stored bytes are reversed into display order.
    const std::string stored =
        flash.substr(kUserAreaAddress + user_area::kMacSlots + std::size_t(slot) * user_area::kMacSlotSize, 6);
    return std::string(stored.rbegin(), stored.rend());
}

std::string mac_bytes(const std::string& text) {
    std::string bytes;
    // Two hex digits at a time make 6 bytes: "000CD7001099" gives 00 0C D7 00 10 99, the order
    // that mac_slot returns.
    for (std::size_t i = 0; i < 12; i += 2) bytes += char(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

// ---- a held board --------------------------------------------------------------

struct HeldCase {
    const char* name;
    std::vector<std::string> args;
};

class HeldBoardTest : public testing::TestWithParam<HeldCase> {};

TEST_P(HeldBoardTest, AdapterctlGets9NamesTheHolderAndTouchesNothing) {
    CtlHarness harness("default");
    // saved.bin, the images and the bootrom files are made first, so each command has its inputs
    // and can be refused only because of the claim.
    ASSERT_EQ(harness.run({"backup", "0", "saved.bin"}).status, 0u);
    harness.image(11, "3.5.0", harness.dir() / "images");
    harness.bootrom_files(11);
    const RigFiles before = flash_files(harness);
    const std::vector<std::string> files_before = files_in(harness.dir());
    Holder holder(harness, 0);
    ASSERT_TRUE(holder.wait_until_held()) << file_bytes(harness.dir() / "holder.txt");

    // Every command in the list targets device 0 and must be refused with 9.
    const CtlRun run = harness.run(GetParam().args, kShortWait);
    EXPECT_EQ(run.status, kRefused) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr(holder.in_use_line("CV_NIC")));
    EXPECT_TRUE(flash_files(harness) == before);
    std::vector<std::string> files_after = files_in(harness.dir());
    // The log, the ready file and the helper's output appear because of the run, not the refused
    // command; once they are dropped, any new file (a copy.bin, say) fails the comparison.
    std::erase(files_after, "adapterctl.log");
    std::erase(files_after, "held");
    std::erase(files_after, "holder.txt");
    std::vector<std::string> expected = files_before;
    std::erase(expected, "adapterctl.log");
    EXPECT_EQ(files_after, expected);
    EXPECT_EQ(holder.release(), 0);
}

// Eight commands, reading ones and writing ones, each run against the held board.
INSTANTIATE_TEST_SUITE_P(
    Commands, HeldBoardTest,
    testing::Values(HeldCase{"Verify", {"verify", "0"}}, HeldCase{"Backup", {"backup", "0", "copy.bin"}},
                    HeldCase{"Info", {"info", "0"}}, HeldCase{"Diff", {"diff", "0", "saved.bin"}},
                    HeldCase{"Update", {"-y", "update", "0", "--dir", "images"}},
                    HeldCase{"Restore", {"-y", "restore", "0", "saved.bin"}},
                    HeldCase{"SetMac", {"-y", "set-mac", "0", "000CD7001099"}},
                    HeldCase{"UpdateBootrom", {"-y", "update-bootrom", "0", "bootrom.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeldBoard, JsonCarriesTheHolderAndListShowsTheBoardInUse) {
    CtlHarness harness("default");
    Holder holder(harness, 0);
    ASSERT_TRUE(holder.wait_until_held());
    const CtlRun backup = harness.json({"backup", "0", "copy.bin"}, kShortWait);
    EXPECT_EQ(backup.doc["result"], 9);
    EXPECT_EQ(backup.doc["error"]["kind"], "board_in_use");
    // The JSON message is the printed refusal line without its trailing newline.
    EXPECT_EQ(backup.doc["error"]["message"], holder.in_use_line("CV_NIC").substr(0, holder.in_use_line("CV_NIC").size() - 1));
    const CtlRun list = harness.run({"list"}, kShortWait);
    EXPECT_EQ(list.status, 0u);
    // list still exits 0, shows the held board with the in-use line indented two spaces, and still
    // lists the free Twin port.
    EXPECT_THAT(list.out, HasSubstr("  " + holder.in_use_line("CV_NIC")));
    EXPECT_THAT(list.out, HasSubstr("CV_NIC2"));
    EXPECT_EQ(holder.release(), 0);
}

TEST(HeldBoard, BackupOfAllBoardsCopiesTheFreeOneAndEndsWith9) {
    CtlHarness harness("default");
    Holder holder(harness, 0);
    ASSERT_TRUE(holder.wait_until_held());
    // With the Fiber board held, backup --all still copies the Twin board but ends with 9 because
    // one board was refused.
    const CtlRun backup = harness.run({"backup", "--all"}, kShortWait);
    EXPECT_EQ(backup.status, kRefused);
    EXPECT_THAT(backup.err, HasSubstr(holder.in_use_line("CV_NIC")));
    int fiber = 0, twin = 0;
    for (const std::string& name : files_in(harness.dir())) {
        fiber += name.rfind("flashbackup_MX", 0) == 0;
        twin += name.rfind("flashbackup_MT", 0) == 0;
    }
    EXPECT_EQ(fiber, 0);
    EXPECT_EQ(twin, 1);
    EXPECT_EQ(holder.release(), 0);
}

TEST(HeldBoard, TheOtherBoardOfTheRigIsFree) {
    CtlHarness harness("default");
    Holder holder(harness, 0);
    ASSERT_TRUE(holder.wait_until_held());
    const std::string fiber = file_bytes(harness.flash("fiber.flash"));
    // Devices 1 and 2 are the Twin's ports; set-mac on device 2 writes its slot 1, and the held
    // Fiber flash stays byte for byte the same.
    EXPECT_EQ(harness.run({"verify", "1"}, kShortWait).status, 0u);
    const CtlRun set_mac = harness.run({"-y", "set-mac", "2", "000CD7002099"}, kShortWait);
    EXPECT_EQ(set_mac.status, 0u) << set_mac.out << set_mac.err;
    EXPECT_EQ(mac_slot(file_bytes(harness.flash("twin.flash")), 1), mac_bytes("000CD7002099"));
    EXPECT_EQ(file_bytes(harness.flash("fiber.flash")), fiber);
    EXPECT_EQ(holder.release(), 0);
}

// A board held while its records are unread may carry any serial number
// (a clone's too): serial: settles on no board and names the holder, while
// mac: (the driver's address, no flash read) still reaches the free board.
TEST(HeldBoard, SerialSettlesOnNoBoardWhileAnotherIsUnread) {
    CtlHarness harness("default");
    Holder holder(harness, 0);
    ASSERT_TRUE(holder.wait_until_held());
    const CtlRun list = harness.json({"list"}, kShortWait);
    ASSERT_EQ(list.doc["boards"].size(), 2u);
    // Index 1 is the Twin board; its ports[1] is the port on device 2, as the info check below
    // confirms.
    const std::string twin_serial = list.doc["boards"][1]["serial"];
    const std::string twin_mac = list.doc["boards"][1]["ports"][1]["mac"];
    const std::string twin = file_bytes(harness.flash("twin.flash"));

    const CtlRun set_mac = harness.run({"-y", "set-mac", "serial:" + twin_serial, "000CD7002099"}, kShortWait);
    // The serial cannot be matched against the held, unread board, so the selection is refused and
    // the Twin flash is left untouched.
    EXPECT_EQ(set_mac.status, kRefused) << set_mac.out << set_mac.err;
    EXPECT_THAT(set_mac.err, HasSubstr(holder.in_use_line("CV_NIC")));
    EXPECT_EQ(file_bytes(harness.flash("twin.flash")), twin);

    const CtlRun info = harness.json({"info", "mac:" + twin_mac}, kShortWait);
    EXPECT_EQ(info.status, 0u) << info.err;
    EXPECT_EQ(info.doc["port"]["device"], 2);
    EXPECT_EQ(holder.release(), 0);
}

// ---- a holder that dies or stops --------------------------------------------

TEST(DeadOrStoppedHolder, AKilledHolderFreesTheBoardAtOnce) {
    CtlHarness harness("default");
    Holder holder(harness, 1);
    ASSERT_TRUE(holder.wait_until_held());
    // After SIGKILL, wait reports 0x100 + SIGKILL. With a zero claim wait, verify can succeed only
    // if the dead holder's claim is already gone.
    holder.process().send(SIGKILL);
    EXPECT_EQ(holder.process().wait(), 0x100 + SIGKILL);
    const CtlRun verify = harness.run({"verify", "2"}, {{"CV_BOARD_CLAIM_WAIT_MS", "0"}});
    EXPECT_EQ(verify.status, 0u) << verify.out << verify.err;
}

TEST(DeadOrStoppedHolder, AStoppedHolderKeepsTheBoardUntilItGoesOn) {
    CtlHarness harness("default");
    Holder holder(harness, 0);
    ASSERT_TRUE(holder.wait_until_held());
    // A stopped holder keeps its claim, so verify is refused.
    holder.process().send(SIGSTOP);
    const CtlRun refused = harness.run({"verify", "0"}, kShortWait);
    EXPECT_EQ(refused.status, kRefused);
    EXPECT_THAT(refused.err, HasSubstr(holder.in_use_line("CV_NIC")));
    // The helper must be continued before release, or it never sees the release file and wait
    // would block.
    holder.process().send(SIGCONT);
    EXPECT_EQ(holder.release(), 0);
    EXPECT_EQ(harness.run({"verify", "0"}, kShortWait).status, 0u);
}

TEST(DeadOrStoppedHolder, AFlashLockLeftByAKilledProgramNeedsNoPowerCycle) {
    CtlHarness harness("default");
    BackgroundProcess dead(e2e::tool_path("claim_helper"), {"die-holding-flash-lock", "0"},
                           {{"CV_NIC_SIM", harness.rig().string()}}, harness.dir(), harness.dir() / "dead.txt");
    // The helper kills itself after taking the flash lock; loading the rig again shows the lock
    // still marked as held.
    ASSERT_EQ(dead.wait(), 0x100 + SIGKILL) << file_bytes(harness.dir() / "dead.txt");
    std::string error;
    EXPECT_TRUE(cvsim::load_rig(harness.rig().string(), &error)->board(0).flash_lock.held_by_host);

    const CtlRun set_mac = harness.run({"-y", "set-mac", "0", "000CD7001099"}, kShortWait);
    EXPECT_EQ(set_mac.status, 0u) << set_mac.out << set_mac.err;
    EXPECT_EQ(mac_slot(file_bytes(harness.flash("fiber.flash")), 0), mac_bytes("000CD7001099"));
    // set-mac succeeds despite the stale lock and leaves it released afterwards.
    EXPECT_FALSE(cvsim::load_rig(harness.rig().string(), &error)->board(0).flash_lock.held_by_host);
}

// ---- two programs at work at once -------------------------------------------

// The fiber board's bulk erase made slow, so that the update lasts long
// enough for backups to be tried while it runs.
void slow_down_bulk_erase(const CtlHarness& harness) {
    std::string rig = file_bytes(harness.rig() / "rig.txt");
    const std::string from = "bulk_erase_busy_polls 5\n";
    const std::size_t at = rig.find(from);
    ASSERT_NE(at, std::string::npos);
    // Raising the busy polls from 5 to 400000 makes the update slow enough for backups to overlap
    // it; ASSERT_NE stops here if the rig file lacks the line.
    rig.replace(at, from.size(), "bulk_erase_busy_polls 400000\n");
    ctltest::write_bytes(harness.rig() / "rig.txt", rig);
}

TEST(TwoPrograms, ABackupTakenWhileAnUpdateRunsIsRefusedOrAWholeCopy) {
    CtlHarness harness("default");
    harness.image(11, "3.5.0", harness.dir() / "images");
    slow_down_bulk_erase(harness);
    const std::string before = file_bytes(harness.flash("fiber.flash"));
    BackgroundProcess update(e2e::tool_path("adapterctl"),
                             {"--log", (harness.dir() / "update.log").string(), "-y", "update", "0", "--dir", "images"},
                             {{"CV_NIC_SIM", harness.rig().string()}}, harness.dir(), harness.dir() / "update.txt");
    std::vector<std::pair<std::uint32_t, std::string>> backups;
    // Backups are tried until the update ends, at most 500 of them, each with a 1 ms claim wait,
    // so most are refused rather than queued.
    for (int n = 0; !update.ended() && n < 500; ++n) {
        const std::string name = "copy" + std::to_string(n) + ".bin";
        backups.emplace_back(harness.run({"backup", "0", name}, {{"CV_BOARD_CLAIM_WAIT_MS", "1"}}).status, name);
    }
    ASSERT_EQ(update.wait(), 0) << file_bytes(harness.dir() / "update.txt");
    const std::string after = file_bytes(harness.flash("fiber.flash"));
    int refused = 0;
    for (const auto& [status, name] : backups) {
        // A refused backup must leave no file; a successful one must equal the whole flash from
        // before or after the update, never a mix of the two.
        if (status == kRefused) {
            ++refused;
            EXPECT_FALSE(fs::exists(harness.dir() / name)) << name;
            continue;
        }
        ASSERT_EQ(status, 0u) << name;
        const std::string copy = file_bytes(harness.dir() / name);
        EXPECT_TRUE(copy == before || copy == after) << name << " mixes sectors: changed against the flash before "
                                                     << testing::PrintToString(ctltest::changed_sectors(before, copy));
    }
    // At least one refusal shows that the backups really ran while the update held the board.
    EXPECT_GT(refused, 0) << "no backup was tried while the update held the board";
}

TEST(TwoPrograms, NewAddressesForBothPortsOfATwinBoardAtOnceAreBothKept) {
    CtlHarness harness("default");
    for (int round = 0; round < 3; ++round) {
        // Each round uses new addresses, for example 000CD7003010 and 000CD7003110 in round 0, so
        // a value kept from an earlier round cannot pass.
        const std::string mac0 = "000CD70030" + std::to_string(10 + round);
        const std::string mac1 = "000CD70031" + std::to_string(10 + round);
        const std::vector<std::pair<std::string, std::string>> env{{"CV_NIC_SIM", harness.rig().string()}};
        auto log = [&](const char* name) { return (harness.dir() / (name + std::to_string(round))).string(); };
        // Both ports of one Twin board are set at once, so the two programs compete for one claim;
        // either may be refused with 9 when its wait runs out.
        BackgroundProcess port0(e2e::tool_path("adapterctl"), {"--log", log("log0_"), "-y", "set-mac", "1", mac0}, env,
                                harness.dir(), log("out0_"));
        BackgroundProcess port1(e2e::tool_path("adapterctl"), {"--log", log("log1_"), "-y", "set-mac", "2", mac1}, env,
                                harness.dir(), log("out1_"));
        // Both programs end before the flash is read, so each kept slot is checked against the
        // final image.
        const int status0 = port0.wait();
        const int status1 = port1.wait();
        const std::string twin = file_bytes(harness.flash("twin.flash"));
        ASSERT_TRUE(status0 == 0 || status0 == 9) << status0 << file_bytes(log("out0_"));
        ASSERT_TRUE(status1 == 0 || status1 == 9) << status1 << file_bytes(log("out1_"));
        if (status0 == 0) {
            EXPECT_EQ(mac_slot(twin, 0), mac_bytes(mac0)) << "round " << round;
        }
        if (status1 == 0) {
            EXPECT_EQ(mac_slot(twin, 1), mac_bytes(mac1)) << "round " << round;
        }
    }
    // After all rounds, verify of the Twin board must still pass.
    EXPECT_EQ(harness.run({"verify", "1"}).status, 0u);
}

}  // namespace
}  // namespace cv::claimtest
