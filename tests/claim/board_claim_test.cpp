// The board claim within one process: another thread is kept off a board
// as another program would be, a thread re-enters its own claim, the ports
// of one board are one board and two boards are two, the claim of a rig
// folder lives in a lock file that names its holder, and the wait setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "adapter_selection.h"
#include "adapterlib.h"
#include "board_claim.h"
#include "board_claim_lock.h"
#include "board_records.h"
#include "export_fixture.h"
#include "flash_lock.h"
#include "session.h"
#include "flash_read.h"
#include "flow_claim.h"
#include "process_identity.h"
#include "result_codes.h"
#include "sim_rig_file.h"
#include "transport.h"
#include "transport_sim.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

// A null value removes the variable; on Windows, _putenv_s with an empty value removes it as well.
void set_variable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// The exact refusal text when a thread of this process holds the board; any holder inside this
// test binary is named by this process's own program name and id.
std::string in_use_line(const std::string& device_name) {
    return "The board of " + device_name + " is in use by " + own_program_name() + " (process " +
           std::to_string(own_process_id()) + "); nothing was changed";
}

// The test's thread works in the fixture's Session, which is lent to the
// exports as well; every other thread is another caller, with a Session of
// its own over the same transport.
class BoardClaimTest : public exporttest::ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        // A 5 ms claim wait keeps every refused claim quick; a test that needs a real wait raises
        // it for itself.
        set_board_claim_wait_ms_for_tests(5);
        ASSERT_EQ(bind_exact_adapter(session(), 0), 0);
    }
    void TearDown() override {
        // nullopt drops the test override, so the wait comes from the environment again, as
        // ClaimWait checks.
        set_board_claim_wait_ms_for_tests(std::nullopt);
        ExportTest::TearDown();
    }

    // A claim taken on a thread of its own for `device`, kept while the
    // thread lives: held, and the refusal if any.
    struct OtherThread {
        bool held = false;
        std::string refusal;
    };
    // The claim is taken and dropped inside the async task, and get() joins it before returning,
    // so the result is only a snapshot and the board is free again afterwards. If binding fails,
    // the default result comes back: not held and no refusal.
    OtherThread claim_elsewhere(int device) {
        return std::async(std::launch::async, [this, device] {
                   OtherThread result;
                   Session other{session().transport};
                   if (bind_exact_adapter(other, device) != 0) return result;
                   const BoardClaim claim(other, ClaimNotice::quiet);
                   result.held = claim.held();
                   result.refusal = claim.refusal();
                   return result;
               })
            .get();
    }
};

// The holder is this thread's own Session, so the other thread's refusal still names this process
// as the holder.
TEST_F(BoardClaimTest, AnotherThreadIsRefusedWith9AndToldWhoHoldsTheBoard) {
    const BoardClaim mine(session());
    ASSERT_TRUE(mine.held());
    EXPECT_TRUE(mine.outermost());
    const OtherThread other = claim_elsewhere(0);
    EXPECT_FALSE(other.held);
    EXPECT_EQ(other.refusal, in_use_line("CV_NIC"));
}

TEST_F(BoardClaimTest, TheRefusalIsPrintedOnStandardErrorUnlessQuiet) {
    const BoardClaim mine(session());
    // Without ClaimNotice::quiet the refusal is printed once on standard error, and nothing goes
    // to standard output.
    const testsupport::Output output = testsupport::capture([this] {
        std::async(std::launch::async, [this] {
            Session other{session().transport};
            ASSERT_EQ(bind_exact_adapter(other, 0), 0);
            const BoardClaim claim(other);
            EXPECT_EQ(claim.result(), result::kLockUnavailable);
        }).get();
    });
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, in_use_line("CV_NIC") + "\n");
}

TEST_F(BoardClaimTest, AWaitingThreadGetsTheBoardOnceItIsGivenBack) {
    // A 10 s wait keeps the waiter trying for far longer than the test holds the board.
    set_board_claim_wait_ms_for_tests(10000);
    auto mine = std::make_unique<BoardClaim>(session());
    std::promise<void> waiting;
    auto other = std::async(std::launch::async, [&] {
        Session waiter{session().transport};
        EXPECT_EQ(bind_exact_adapter(waiter, 0), 0);
        waiting.set_value();
        const BoardClaim claim(waiter, ClaimNotice::quiet);
        return claim.held();
    });
    waiting.get_future().wait();
    // The promise only says the waiter has bound its adapter; the short sleep gives it time to
    // start waiting on the claim before the board is given back.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Destroying the claim gives the board back, and the waiting thread should then take it within
    // its wait.
    mine.reset();
    EXPECT_TRUE(other.get());
}

TEST_F(BoardClaimTest, AThreadReentersItsOwnClaimAndKeepsItUntilTheOutermostEnds) {
    const BoardClaim outer(session());
    {
        const BoardClaim inner(session());
        ASSERT_TRUE(inner.held());
        // An inner claim on the same Session is held but is not the outermost, so its end must
        // leave the board claimed.
        EXPECT_FALSE(inner.outermost());
        std::uint32_t word = 0;
        EXPECT_EQ(read_flash(session(), kBoardInfoAddress, 1, &word), 0);  // a read inside a flow
        EXPECT_EQ(rom_fast_read(session(), kBoardInfoAddress, word), 0);
        EXPECT_EQ(SetMacAddr(0, "021122A0FF01"), 0);           // a flow inside a flow
    }
    EXPECT_TRUE(board_claim_held(session()));
    // Another thread is still refused after the inner block, so only the outer claim's end frees
    // the board.
    EXPECT_FALSE(claim_elsewhere(0).held) << "the inner claim's end must not free the board";
}

TEST_F(BoardClaimTest, AReadOfAnotherThreadNeitherWaitsLongNorTakesTheLockFromTheHolder) {
    const BoardClaim mine(session());
    FlashLockHold lock(session());
    ASSERT_TRUE(lock.held());
    // The other thread's read meets the board claim and the flash lock that this thread holds;
    // with the 5 ms wait it returns kLockUnavailable instead of blocking.
    const std::int32_t read = std::async(std::launch::async, [this] {
                                  Session other{session().transport};
                                  EXPECT_EQ(bind_exact_adapter(other, 0), 0);
                                  std::uint32_t word = 0;
                                  return read_flash(other, kBoardInfoAddress, 1, &word);
                              }).get();
    EXPECT_EQ(read, result::kLockUnavailable);
    EXPECT_TRUE(board_of(0).flash_lock.held_by_host) << "a live holder's flash lock was forced free";
}

TEST_F(BoardClaimTest, ExportsOnABoardAnotherThreadHoldsGive9AndChangeNothing) {
    // The flash is taken before the holder starts, to prove afterwards that no refused export
    // wrote to it.
    const std::vector<std::uint8_t> before = flash_of(0);
    std::promise<void> held;
    std::promise<void> done;
    std::thread holder([&] {
        Session other{session().transport};
        ASSERT_EQ(bind_exact_adapter(other, 0), 0);
        const BoardClaim claim(other);
        held.set_value();
        // The holder keeps its claim until done is set, so every export below runs while the board
        // is held.
        done.get_future().wait();
    });
    held.get_future().wait();
    std::uint8_t info[cv::kBoardInfoSize] = {};
    std::uint8_t summary[cv::kBoardSummarySize] = {};
    std::uint32_t version = 0;
    testsupport::Output output;
    EXPECT_EQ(captured(output, [] { return SetMacAddr(0, "021122A0FF01"); }), 9);
    // The first refusal is checked for its printed line; the later ones are checked for status 9
    // only.
    EXPECT_EQ(output.err, in_use_line("CV_NIC") + "\n");
    EXPECT_EQ(captured(output, [] { return UpdateFlash(0, "."); }), 9);
    EXPECT_EQ(captured(output, [] { return RestoreBackupFlash(0, "flashbackup"); }), 9);
    EXPECT_EQ(captured(output, [] { return UpdateBios(0, "descriptor"); }), 9);
    EXPECT_EQ(captured(output, [&] { return GetBoardInfo(0, info, summary); }), 9);
    EXPECT_EQ(captured(output, [&] { return GetBoardFirmwareVersion(0, &version); }), 9);
    EXPECT_EQ(captured(output, [&] { return GetBoardBiosVersion(0, &version); }), 9);
    EXPECT_EQ(output.out, "");
    done.set_value();
    holder.join();
    // Once the holder has joined, the flash matches the snapshot, and the same export now returns
    // 0 because the board is free.
    EXPECT_EQ(flash_of(0), before);
    EXPECT_EQ(captured(output, [&] { return GetBoardFirmwareVersion(0, &version); }), 0);
}

// ---- what a board is --------------------------------------------------------

struct PairCase {
    const char* name;
    int held;   // device claimed first
    int other;  // device another thread claims
    // True when both devices belong to one board, so the second claim is expected to be refused.
    bool one_board;
};

class BoardClaimPairTest : public BoardClaimTest, public testing::WithParamInterface<PairCase> {};

// The built-in rig: a 10G Fiber board on device 0, the Twin board's two
// ports on devices 1 and 2.
TEST_P(BoardClaimPairTest, PortsOfOneBoardShareTheClaimAndTwoBoardsDoNot) {
    // select_adapter moves the fixture's Session to the device claimed first, replacing the device
    // 0 bound in SetUp.
    ASSERT_EQ(select_adapter(session(), GetParam().held), 0);
    const BoardClaim mine(session());
    ASSERT_TRUE(mine.held());
    EXPECT_EQ(claim_elsewhere(GetParam().other).held, !GetParam().one_board);
}

// Five cases: the same device twice, the Twin's two ports in each order, and Fiber and Twin in
// each order; each instance is named after its name field.
INSTANTIATE_TEST_SUITE_P(Devices, BoardClaimPairTest,
                         testing::Values(PairCase{"SameDevice", 0, 0, true}, PairCase{"TwinPort0ThenPort1", 1, 2, true},
                                         PairCase{"TwinPort1ThenPort0", 2, 1, true},
                                         PairCase{"FiberThenTwin", 0, 1, false}, PairCase{"TwinThenFiber", 2, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a rig folder ----------------------------------------------------------

class RigFolderClaimTest : public BoardClaimTest {
protected:
    // Builds the default rig in a folder of the work directory and makes it the active rig.
    // CV_NIC_SIM then points at the folder, and the sim transport is installed, so claims go
    // through lock files there.
    void SetUp() override {
        BoardClaimTest::SetUp();
        std::string error;
        rig_dir_ = work_dir() / "rig";
        ASSERT_TRUE(cvsim::create_rig_directory(cvsim::default_rig_config(), rig_dir_.string(), &error)) << error;
        std::unique_ptr<cvsim::Rig> rig = cvsim::load_rig(rig_dir_.string(), &error);
        ASSERT_NE(rig, nullptr) << error;
        cvsim::set_active_rig_for_tests(std::move(rig));
        set_variable("CV_NIC_SIM", rig_dir_.string().c_str());
        // What a program installs when CV_NIC_SIM names a rig folder at its
        // start (on Windows too): the claims live there.
        installed_before_ = installed_transport();
        install_transport(sim_transport());
        // The test's Session starts again on it, as that program's would.
        session().transport = installed_transport();
        // The device table is emptied so that binding looks up devices again over the new
        // transport; device 1 is the Twin's first port.
        session().devices = DeviceTable{};
        ASSERT_EQ(bind_exact_adapter(session(), 1), 0);
    }
    void TearDown() override {
        // The variable and the transport are restored before the base TearDown, in reverse order
        // of SetUp.
        set_variable("CV_NIC_SIM", nullptr);
        install_transport(installed_before_);
        BoardClaimTest::TearDown();
    }
    fs::path rig_dir_;
    Transport installed_before_ = no_adapter_transport();
};

TEST_F(RigFolderClaimTest, TheClaimIsALockFilePerBoardThatNamesItsHolder) {
    {
        const BoardClaim mine(session());
        ASSERT_TRUE(mine.held()) << mine.refusal();
        // A claim made through device 1 covers the Twin board's ports on devices 1 and 2.
        EXPECT_EQ(mine.run(), (BoardRun{1, 2}));
        const ClaimHolder holder = rig_board_lock_holder(rig_dir_.string(), 1);
        EXPECT_EQ(holder.process_id, own_process_id());
        EXPECT_EQ(holder.program, own_program_name());
        // Device 2 is the Twin's other port, so it is refused with its own device name; device 0
        // is the Fiber board and has a lock file of its own.
        EXPECT_EQ(claim_elsewhere(2).refusal, in_use_line("CV_NIC2"));
        EXPECT_TRUE(claim_elsewhere(0).held);
        // Another open of the file (a reader, say) is kept off too.
        const LockAttempt again = take_rig_board_lock(rig_dir_.string(), 1, {}, std::chrono::steady_clock::now());
        EXPECT_TRUE(again.busy);
        EXPECT_EQ(again.lock, nullptr);
    }
    // Both claim files stay in the folder after release; the claim is in the lock on the file, not
    // in whether the file exists.
    EXPECT_TRUE(fs::exists(rig_dir_ / "board1.claim"));
    EXPECT_TRUE(fs::exists(rig_dir_ / "board0.claim"));
    EXPECT_TRUE(claim_elsewhere(2).held) << "the lock file was not given back";
}

TEST_F(RigFolderClaimTest, AFolderThatTakesNoFileRefusesTheClaimWithItsReason) {
    // A folder that does not exist cannot hold the claim file, so the claim is refused; rfind(...,
    // 0) == 0 checks that the refusal starts with the quoted text.
    set_variable("CV_NIC_SIM", (work_dir() / "no" / "such" / "rig").string().c_str());
    const BoardClaim mine(session(), ClaimNotice::quiet);
    EXPECT_FALSE(mine.held());
    EXPECT_EQ(mine.refusal().rfind("The board of CV_NIC1 could not be claimed (cannot open ", 0), 0u) << mine.refusal();
}

// ---- the holder record and the wait ----------------------------------------

TEST(ClaimHolderRecord, RoundTripsAndAnUnreadableRecordNamesNobody) {
    // The record has a fixed size, kHolderRecordSize; it starts with the pid, a space, the program
    // name and a newline, here 16 bytes.
    const std::string record = holder_record_of({4242, "adapterctl"});
    EXPECT_EQ(record.size(), kHolderRecordSize);
    EXPECT_EQ(record.substr(0, 16), std::string("4242 adapterctl\n"));
    const ClaimHolder back = holder_from_record(record.data(), record.size());
    EXPECT_EQ(back.process_id, 4242u);
    EXPECT_EQ(back.program, "adapterctl");
    // An empty record, one of zero bytes, one with no newline, one with no pid and one with no
    // program each read back as nobody (an empty program).
    for (const std::string& bad : {std::string(), std::string(16, '\0'), std::string("4242 adapterctl"),
                                  std::string("adapterctl\n"), std::string("4242 \n")})
        EXPECT_EQ(holder_from_record(bad.data(), bad.size()).program, "") << bad;
}

// The wait order is: no variable gives the default; a number is taken as is, including 0; text
// that is not a number gives the default; the test override wins over the environment. The
// variable is cleared at the end so other tests are not affected.
TEST(ClaimWait, ComesFromTheEnvironmentUnlessATestSetsIt) {
    set_variable(kBoardClaimWaitVariable, nullptr);
    EXPECT_EQ(board_claim_wait_ms(), kDefaultBoardClaimWaitMs);
    set_variable(kBoardClaimWaitVariable, "15");
    EXPECT_EQ(board_claim_wait_ms(), 15u);
    set_variable(kBoardClaimWaitVariable, "0");
    EXPECT_EQ(board_claim_wait_ms(), 0u);
    set_variable(kBoardClaimWaitVariable, "soon");
    EXPECT_EQ(board_claim_wait_ms(), kDefaultBoardClaimWaitMs);
    set_board_claim_wait_ms_for_tests(3);
    EXPECT_EQ(board_claim_wait_ms(), 3u);
    set_board_claim_wait_ms_for_tests(std::nullopt);
    set_variable(kBoardClaimWaitVariable, nullptr);
}

}  // namespace
}  // namespace cv
