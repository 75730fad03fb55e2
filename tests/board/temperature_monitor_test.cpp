// The temperature poll: thresholds per board type, hysteresis and the run
// of SHUTDOWN readings, the status word, and the sensor lock and I2C
// handshake with their failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_fixture.h"
#include "session.h"
#include "temperature_monitor.h"

namespace cv::boardtest {
namespace {

// These are the exact stdout lines the poll prints for a sensor failure, for a board type with no
// threshold table, and when it takes the adapter offline.
constexpr const char* kSensorError = "ERROR: Temperature poll err reading DS75_REG_TEMPERATURE\n";
constexpr const char* kTableError = "ERROR: board Temperature table not found\n";
constexpr const char* kOfflineNotice = "Taking Corvel NIC offline...\n";

// For example, card_line(47, "NORMAL") gives "Card Temperature = 47 degrees C , Status = 'NORMAL'"
// plus a newline.
std::string card_line(int t, const char* name) {
    return "Card Temperature = " + std::to_string(t) + " degrees C , Status = '" + name + "'\n";
}

cvsim::BoardConfig board_of_type(std::uint32_t type) {
    cvsim::BoardConfig config = four_port_board();
    config.board_type = type;
    // Five busy I2C status reads before idle is why the handshake trace shows six status reads.
    config.i2c_busy_reads = 5;
    return config;
}

class TemperatureTest : public BoardTest {
protected:
    // Sets the simulated reading, then polls through the fixture's one monitor. State therefore
    // carries over between calls within a test unless the monitor is reset.
    std::int32_t poll_at(int celsius, Output& output) {
        board().set_temperature(celsius);
        return captured(output, [this] { return monitor.poll(session_); });
    }
    bool any_core_halted() { return !board().all_cores_online(); }
    TemperatureMonitor monitor;
};

// As the expected outputs show, a reading is ALARM from `alarm` and SHUTDOWN from `shutdown`. Once
// in alarm, it returns to NORMAL only when it falls to `clear`.
struct ThresholdRow {
    std::uint32_t type;
    int clear;
    int alarm;
    int shutdown;
};

class ThresholdsTest : public TemperatureTest, public testing::WithParamInterface<ThresholdRow> {};

TEST_P(ThresholdsTest, FirstPollFollowsThePlainThresholdsAndWritesTheStatusWord) {
    const ThresholdRow row = GetParam();
    start(board_of_type(row.type));
    struct Step {
        int t;
        const char* name;
        std::uint32_t code;
    };
    // The steps sit one degree either side of each boundary: alarm-1 is NORMAL, alarm is ALARM,
    // shutdown-1 is still ALARM and shutdown is SHUTDOWN.
    const Step steps[] = {{row.alarm - 1, "NORMAL", 1}, {row.alarm, "ALARM", 2}, {row.shutdown - 1, "ALARM", 2},
                          {row.shutdown, "SHUTDOWN", 3}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.t);
        // Resetting the monitor makes every step a first poll, so no hysteresis applies. A single
        // SHUTDOWN then never takes the adapter offline, as the final core check confirms.
        monitor = TemperatureMonitor{};
        Output output;
        EXPECT_EQ(poll_at(step.t, output), 0);
        EXPECT_EQ(output.out, card_line(step.t, step.name));
        // The status word is the temperature shifted left 16 bits, ORed with code 1, 2 or 3. For
        // example, type 11 at 70 gives 0x00460002.
        EXPECT_EQ(board().temperature_status(), (std::uint32_t(step.t) << 16) | step.code);
    }
    EXPECT_EQ(board().temperature_status_writes, 4u);
    EXPECT_FALSE(any_core_halted());
}

TEST_P(ThresholdsTest, AfterAnAlarmTheClearThresholdEndsIt) {
    const ThresholdRow row = GetParam();
    start(board_of_type(row.type));
    Output output;
    ASSERT_EQ(poll_at(row.alarm, output), 0);
    // clear + 1 is below alarm, yet it still prints ALARM because the monitor stays in its alarm
    // state. Only reaching clear itself returns to NORMAL.
    EXPECT_EQ(poll_at(row.clear + 1, output), 0);
    EXPECT_EQ(output.out, card_line(row.clear + 1, "ALARM"));
    EXPECT_EQ(monitor.state(), kMonitorAlarm);
    EXPECT_EQ(poll_at(row.clear, output), 0);
    EXPECT_EQ(output.out, card_line(row.clear, "NORMAL"));
    EXPECT_EQ(monitor.state(), kMonitorNormal);
}

// Type 14 has the higher limits of 80 and 85, and types 14 and 13 clear at 52. The other types use
// 55, 70 and 75.
INSTANTIATE_TEST_SUITE_P(BoardTypes, ThresholdsTest,
                         testing::Values(ThresholdRow{15, 55, 70, 75}, ThresholdRow{14, 52, 80, 85},
                                         ThresholdRow{13, 52, 70, 75}, ThresholdRow{11, 55, 70, 75},
                                         ThresholdRow{10, 55, 70, 75}, ThresholdRow{12, 55, 70, 75}),
                         [](const testing::TestParamInfo<ThresholdRow>& info) {
                             return "Type" + std::to_string(info.param.type);
                         });

// A run of polls on a "10G Fiber" board (clear 55, alarm 70, shutdown 75).
struct Reading {
    int t;
    const char* name;  // class printed
    int state;         // monitor state after the poll
    bool offline;      // the adapter is taken offline by this poll
};

// A named run of readings, all fed in order to one monitor.
struct Sequence {
    const char* label;
    std::vector<Reading> readings;
};

class SequenceTest : public TemperatureTest, public testing::WithParamInterface<Sequence> {};

TEST_P(SequenceTest, StateAndPrintedClassFollowEachReading) {
    start(board_of_type(11));
    // `halts` counts offline transitions so far. Cores 0 and 3 must each have been halted exactly
    // that many times, so going offline halts them once and later polls never halt them again.
    int halts = 0;
    for (const Reading& r : GetParam().readings) {
        SCOPED_TRACE(r.t);
        Output output;
        EXPECT_EQ(poll_at(r.t, output), 0);
        EXPECT_EQ(output.out, card_line(r.t, r.name) + (r.offline ? kOfflineNotice : ""));
        EXPECT_EQ(monitor.state(), r.state);
        if (r.offline) ++halts;
        EXPECT_EQ(board().core(0).halts, std::uint64_t(halts));
        EXPECT_EQ(board().core(3).halts, std::uint64_t(halts));
    }
}

// These runs show the states: 1 NORMAL, 2 an ALARM straight from start, 3 ALARM otherwise, 4 and 5
// the first and second SHUTDOWN in a row, and 6 offline. The third SHUTDOWN in a row goes offline,
// and any NORMAL or ALARM in between restarts the count. In state 6 the state stays fixed, but the
// printed class still follows each reading.
INSTANTIATE_TEST_SUITE_P(
    Runs, SequenceTest,
    testing::Values(
        Sequence{"BelowAlarmFromStartIsNormal", {{69, "NORMAL", 1, false}, {60, "NORMAL", 1, false}}},
        Sequence{"HysteresisAboveClear",
                 {{72, "ALARM", 2, false}, {60, "ALARM", 3, false}, {56, "ALARM", 3, false},
                  {55, "NORMAL", 1, false}, {60, "NORMAL", 1, false}}},
        Sequence{"ThirdShutdownTakesOfflineOnce",
                 {{80, "SHUTDOWN", 4, false}, {75, "SHUTDOWN", 5, false}, {90, "SHUTDOWN", 6, true},
                  {90, "SHUTDOWN", 6, false}}},
        Sequence{"FromNormalToOffline",
                 {{40, "NORMAL", 1, false}, {75, "SHUTDOWN", 4, false}, {75, "SHUTDOWN", 5, false},
                  {75, "SHUTDOWN", 6, true}}},
        Sequence{"AlarmRestartsTheShutdownCount",
                 {{75, "SHUTDOWN", 4, false}, {71, "ALARM", 3, false}, {75, "SHUTDOWN", 4, false},
                  {75, "SHUTDOWN", 5, false}, {60, "ALARM", 3, false}, {75, "SHUTDOWN", 4, false},
                  {76, "SHUTDOWN", 5, false}, {77, "SHUTDOWN", 6, true}}},
        Sequence{"NormalRestartsTheShutdownCount",
                 {{75, "SHUTDOWN", 4, false}, {75, "SHUTDOWN", 5, false}, {50, "NORMAL", 1, false},
                  {75, "SHUTDOWN", 4, false}, {75, "SHUTDOWN", 5, false}}},
        Sequence{"OfflineIsFinal",
                 {{75, "SHUTDOWN", 4, false}, {75, "SHUTDOWN", 5, false}, {75, "SHUTDOWN", 6, true},
                  {60, "ALARM", 6, false}, {40, "NORMAL", 6, false}, {75, "SHUTDOWN", 6, false}}}),
    [](const testing::TestParamInfo<Sequence>& info) { return std::string(info.param.label); });

TEST_F(TemperatureTest, SensorHandshakeUnderTheSensorLock) {
    start(board_of_type(11));
    rig().set_trace(true);
    Output output;
    ASSERT_EQ(poll_at(47, output), 0);

    // The sensor and status-word requests, in order (flash-lock traffic for
    // the board-type read comes first and is left out).
    std::vector<std::string> seen;
    // Keeps entries at sensor-bus addresses (0x09B00000 and up), plus the sensor lock and status
    // word registers. Each is rendered as command, address and value, with the value shown only
    // for writes (command 2).
    for (const cvsim::TraceEntry& e : rig().trace()) {
        if (e.address < 0x09B00000 && e.address != kSensorLockAcquireRegister &&
            e.address != kSensorLockReleaseRegister && e.address != kSensorLockOwnerRegister &&
            e.address != kTemperatureStatusRegister)
            continue;
        char text[48];
        std::snprintf(text, sizeof text, "%u %08X %X", e.command, e.address, e.command == 2 ? e.value_in : 0);
        seen.push_back(text);
    }
    // The expected order is: lock acquire read, owner write, two writes on the sensor bus, then
    // the status reads.
    std::vector<std::string> expected = {"1 0611C020 0", "2 08202104 48414C00", "2 09B00080 48", "2 09B00010 7"};
    for (int i = 0; i < 6; ++i) expected.push_back("1 09B00028 0");  // five busy, one idle
    // After the status reads come the data read, the lock release read, and last the status word
    // 0x2F0001, which is 47 shifted left 16 bits ORed with 1 for NORMAL.
    expected.insert(expected.end(), {"1 09B00088 0", "1 0611C024 0", "2 082023B4 2F0001"});
    EXPECT_EQ(seen, expected);
    // Afterwards the lock carries the host's tag but is no longer held. No sensor transfer ran
    // outside the lock, and the flash lock taken for the board-type read is released.
    EXPECT_EQ(board().sensor_lock.owner_tag, kSensorLockOwnerTag);
    EXPECT_FALSE(board().sensor_lock.held_by_host);
    EXPECT_EQ(board().sensor.transfers_without_lock, 0u);
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST_F(TemperatureTest, SensorLockNeverGrantedGivesUpAfter100001Reads) {
    start(board_of_type(11));
    cvsim::FaultPlan plan;
    plan.board_faults.sensor_lock_held_for = cvsim::kForever;
    arm(plan);
    Output output;
    // After 100001 refused acquire reads, the poll returns -1 with the sensor error on stdout and
    // does nothing else. There is no owner write, release, transfer or status write, and the
    // monitor stays in its start state.
    EXPECT_EQ(poll_at(80, output), -1);
    EXPECT_EQ(output.out, kSensorError);
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(board().sensor_lock.acquire_reads, 100001u);
    EXPECT_EQ(board().sensor_lock.owner_writes, 0u);
    EXPECT_EQ(board().sensor_lock.release_reads, 0u);
    EXPECT_EQ(board().sensor.transfers, 0u);
    EXPECT_EQ(board().temperature_status_writes, 0u);
    EXPECT_EQ(monitor.state(), kMonitorStart);
}

TEST_F(TemperatureTest, LockGrantedAtTheLastTryStillReads) {
    start(board_of_type(11));
    cvsim::FaultPlan plan;
    // The lock is refused for 100000 reads, so read 100001, the last one tried, gets it and the
    // poll completes normally.
    plan.board_faults.sensor_lock_held_for = 100000;
    arm(plan);
    Output output;
    EXPECT_EQ(poll_at(47, output), 0);
    EXPECT_EQ(output.out, card_line(47, "NORMAL"));
    EXPECT_EQ(board().sensor_lock.acquire_reads, 100001u);
}

// `busy_reads` is how many status reads report busy before idle, and `status_reads` is the
// expected total number of status reads.
struct BusyCase {
    const char* label;
    std::uint32_t busy_reads;
    bool ok;
    std::uint64_t status_reads;
};

class I2cBusyTest : public TemperatureTest, public testing::WithParamInterface<BusyCase> {};

TEST_P(I2cBusyTest, TheThreeThousandthStatusReadEndsTheAttempt) {
    start(board_of_type(11));
    cvsim::FaultPlan plan;
    plan.board_faults.sensor_busy_for = GetParam().busy_reads;
    arm(plan);
    Output output;
    // 2998 busy reads let read 2999 see idle, so the poll succeeds. With 2999 busy reads, the
    // 3000th read ends the attempt even though it would have seen idle. The data register is read
    // only on success.
    EXPECT_EQ(poll_at(47, output), GetParam().ok ? 0 : -1);
    EXPECT_EQ(output.out, GetParam().ok ? card_line(47, "NORMAL") : std::string(kSensorError));
    EXPECT_EQ(board().sensor.status_reads, GetParam().status_reads);
    EXPECT_EQ(board().sensor.data_reads, GetParam().ok ? 1u : 0u);
    // The lock is released whether the transfer finished or not.
    EXPECT_EQ(board().sensor_lock.release_reads, 1u);
    EXPECT_FALSE(board().sensor_lock.held_by_host);
}

INSTANTIATE_TEST_SUITE_P(Busy, I2cBusyTest,
                         testing::Values(BusyCase{"IdleAtRead2999", 2998, true, 2999},
                                         BusyCase{"IdleAtRead3000", 2999, false, 3000},
                                         BusyCase{"AlwaysBusy", cvsim::kForever, false, 3000}),
                         [](const testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.label); });

TEST_F(TemperatureTest, UnknownBoardTypeReadsTheSensorThenFails) {
    start(board_of_type(7));
    Output output;
    EXPECT_EQ(poll_at(80, output), -1);
    EXPECT_EQ(output.out, kTableError);
    // For type 7 the sensor is still read once before the table lookup fails. The poll returns -1,
    // writes no status word and leaves the state unchanged.
    EXPECT_EQ(board().sensor.transfers, 1u);
    EXPECT_EQ(board().temperature_status_writes, 0u);
    EXPECT_EQ(monitor.state(), kMonitorStart);
}

TEST_F(TemperatureTest, UnreadableBoardTypeFailsLikeAnUnknownOne) {
    start(board_of_type(11));
    cvsim::FaultPlan plan;
    // Failing the word read at 0x4008 makes the board-type read fail. The poll then reports the
    // same table error and still releases the flash lock.
    plan.fail_word_read(0x4008);
    arm(plan);
    Output output;
    EXPECT_EQ(poll_at(80, output), -1);
    EXPECT_EQ(output.out, kTableError);
    EXPECT_EQ(board().sensor.transfers, 1u);
    EXPECT_EQ(board().temperature_status_writes, 0u);
    EXPECT_FALSE(board().flash_lock.held_by_host);
}

TEST_F(TemperatureTest, StatusWordWriteFailureFailsThePollButKeepsTheNewState) {
    start(board_of_type(11));
    cvsim::FaultPlan plan;
    // Only command-2 writes to the status register fail at the transport.
    plan.fail_transport(2, kTemperatureStatusRegister, kTemperatureStatusRegister);
    arm(plan);
    Output output;
    EXPECT_EQ(poll_at(80, output), -1);
    EXPECT_EQ(output.out, "ERROR tqe_ppd_write ioctl failed ret = 31 \n");
    // The monitor state has already advanced when the status write fails, so three failed polls
    // still reach offline.
    EXPECT_EQ(monitor.state(), kMonitorShutdown1);
    EXPECT_EQ(poll_at(80, output), -1);
    EXPECT_EQ(poll_at(80, output), -1);
    // The third SHUTDOWN reading never got as far as taking the adapter offline.
    EXPECT_EQ(monitor.state(), kMonitorOffline);
    EXPECT_TRUE(board().all_cores_online());
}

TEST(TemperatureRules, StatusWordAndClassification) {
    // The temperature sits in bits 16 and up (0x50 is 80, 0x4F is 79, 0x4B is 75). The low bits
    // hold 2 for alarm, 1 for normal and 3 for shutdown.
    EXPECT_EQ(temperature_status_word(80, TemperatureClass::kAlarm), 0x00500002u);
    EXPECT_EQ(temperature_status_word(79, TemperatureClass::kNormal), 0x004F0001u);
    EXPECT_EQ(temperature_status_word(75, TemperatureClass::kShutdown), 0x004B0003u);
    // Type 7 has no threshold table.
    EXPECT_EQ(find_temperature_thresholds(7), nullptr);
    // Every transition of a SHUTDOWN reading from state 5 takes the adapter
    // offline; no other cell does.
    for (int state = 0; state <= 6; ++state) {
        for (TemperatureClass c : {TemperatureClass::kNormal, TemperatureClass::kAlarm, TemperatureClass::kShutdown}) {
            EXPECT_EQ(next_monitor_state(state, c).take_offline,
                      state == kMonitorShutdown2 && c == TemperatureClass::kShutdown);
        }
    }
}

}  // namespace
}  // namespace cv::boardtest
