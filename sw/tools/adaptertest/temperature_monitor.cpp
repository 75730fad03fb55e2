/*
 * Classifies one card-temperature reading per poll and drives a seven-state monitor through a
 * fixed transition table. A poll reads the board type and the sensor, picks the board's threshold
 * row, and classifies the reading using the current state for hysteresis. It then advances the
 * state, writes the temperature and class code to the status register, and prints the reading. On
 * the third SHUTDOWN in a row it takes the adapter offline.
 */
#include "temperature_monitor.h"

#include <cstdio>

#include "flash_layout.h"
#include "flash_read.h"
#include "processor_cores.h"
#include "request_channel.h"
#include "result_codes.h"
#include "session.h"

namespace cv {
namespace {

constexpr std::uint32_t kStatusCodeMask = 0xFFFF;
constexpr int kMonitorStateCount = 7;
constexpr int kClassCount = 3;

// Next state by monitor state (rows) and class NORMAL, ALARM, SHUTDOWN.
constexpr int kTransitions[kMonitorStateCount][kClassCount] = {
    {kMonitorNormal, kMonitorAlarmFirst, kMonitorShutdown1},
    {kMonitorNormal, kMonitorAlarmFirst, kMonitorShutdown1},
    {kMonitorNormal, kMonitorAlarm, kMonitorShutdown1},
    {kMonitorNormal, kMonitorAlarm, kMonitorShutdown1},
    {kMonitorNormal, kMonitorAlarm, kMonitorShutdown2},
    {kMonitorNormal, kMonitorAlarm, kMonitorOffline},
    {kMonitorOffline, kMonitorOffline, kMonitorOffline},
};

}  // namespace

const char* temperature_class_name(TemperatureClass c) {
    switch (c) {
        case TemperatureClass::kNormal: return "NORMAL";
        case TemperatureClass::kAlarm: return "ALARM";
        case TemperatureClass::kShutdown: return "SHUTDOWN";
    }
    return "";
}

const TemperatureThresholds* find_temperature_thresholds(std::uint32_t board_type) {
    for (const TemperatureThresholds& row : kTemperatureTable) {
        if (row.board_type == board_type) return &row;
    }
    return nullptr;
}

// For example, with board type 15 (clear 55, alarm 70, shutdown 75), 76 is SHUTDOWN and 72 is
// ALARM. 60 is NORMAL in states 0 and 1 but ALARM in any later state, and it returns to NORMAL
// only at 55 or below.
TemperatureClass classify_temperature(std::uint32_t t, const TemperatureThresholds& row, int state) {
    if (t >= row.shutdown) return TemperatureClass::kShutdown;
    if (t >= row.alarm) return TemperatureClass::kAlarm;
    if (state <= kMonitorNormal) return TemperatureClass::kNormal;
    return t > row.clear ? TemperatureClass::kAlarm : TemperatureClass::kNormal;
}

// The column is the class code minus 1. The offline flag is raised only for SHUTDOWN in
// kMonitorShutdown2, so three SHUTDOWN readings from the start give Shutdown1, then Shutdown2,
// then Offline with the flag, and Offline is never left.
MonitorTransition next_monitor_state(int state, TemperatureClass c) {
    const int column = int(c) - int(TemperatureClass::kNormal);
    const int next = kTransitions[state][column];
    const bool offline = state == kMonitorShutdown2 && c == TemperatureClass::kShutdown;
    return {next, offline};
}

// For example, 72 degrees in ALARM gives 0x00480002.
std::uint32_t temperature_status_word(std::uint32_t t, TemperatureClass c) {
    return (t << 16) | (std::uint32_t(c) & kStatusCodeMask);
}

std::int32_t TemperatureMonitor::poll(Session& session) {
    std::uint32_t board_type = 0;
    // A failed board-type read is not reported by itself: it leaves no threshold row, so once the
    // sensor has been read the poll ends with the table error.
    const bool board_type_read = rom_fast_read(session, kBoardTypeAddress, board_type) != result::kFailed;

    std::uint32_t t = 0;
    if (!read_sensor_temperature(session, t)) {
        std::fprintf(session.out, "ERROR: Temperature poll err reading DS75_REG_TEMPERATURE\n");
        return result::kFailed;
    }
    const TemperatureThresholds* row = board_type_read ? find_temperature_thresholds(board_type) : nullptr;
    if (row == nullptr) {
        std::fprintf(session.out, "ERROR: board Temperature table not found\n");
        return result::kFailed;
    }

    const TemperatureClass c = classify_temperature(t, *row, state_);
    const MonitorTransition step = next_monitor_state(state_, c);
    // The state advances before the register write, so a failed write still counts this reading.
    state_ = step.next_state;
    if (write_register(session, kTemperatureStatusRegister, temperature_status_word(t, c)) != 0) return result::kFailed;

    std::fprintf(session.out, "Card Temperature = %d degrees C , Status = '%s'\n", int(t), temperature_class_name(c));
    if (step.take_offline) take_offline(session);
    return 0;
}

}  // namespace cv
