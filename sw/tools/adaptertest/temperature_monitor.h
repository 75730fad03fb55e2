// Card temperature monitor: reads the adapter's DS75 sensor
// (temperature_sensor.h), classifies the reading against the board type's
// thresholds with hysteresis, writes the status word back to the adapter
// and takes the adapter offline after three SHUTDOWN readings in a row.
// The monitor's state lives between polls in a TemperatureMonitor that
// its owner (adaptertest's run) keeps.
#pragma once

#include <array>
#include <cstdint>

#include "registers.h"
#include "temperature_sensor.h"

namespace cv {

struct Session;

inline constexpr std::uint32_t kTemperatureStatusRegister = reg::kTemperatureStatus;

// Temperature class; the value is the status code in the status word.
enum class TemperatureClass : std::uint32_t { kNormal = 1, kAlarm = 2, kShutdown = 3 };

const char* temperature_class_name(TemperatureClass c);

struct TemperatureThresholds {
    std::uint32_t board_type;
    std::uint32_t clear;     // at or below: back to NORMAL after an alarm
    std::uint32_t alarm;     // at or above: ALARM
    std::uint32_t shutdown;  // at or above: SHUTDOWN
};

inline constexpr std::array<TemperatureThresholds, 6> kTemperatureTable{{
    {15, 55, 70, 75},
    {14, 52, 80, 85},
    {13, 52, 70, 75},
    {11, 55, 70, 75},
    {10, 55, 70, 75},
    {12, 55, 70, 75},
}};

// The row of `board_type`, or nullptr.
const TemperatureThresholds* find_temperature_thresholds(std::uint32_t board_type);

// Monitor states; a monitor starts at 0, kMonitorStart.
enum MonitorState : int {
    kMonitorStart = 0,
    kMonitorNormal = 1,
    kMonitorAlarmFirst = 2,
    kMonitorAlarm = 3,
    kMonitorShutdown1 = 4,
    kMonitorShutdown2 = 5,
    kMonitorOffline = 6,  // final
};

// Class of reading `t` in monitor state `state`: below the alarm
// threshold, a monitor that has seen an alarm stays in ALARM until the
// reading falls to the clear threshold.
TemperatureClass classify_temperature(std::uint32_t t, const TemperatureThresholds& row, int state);

struct MonitorTransition {
    int next_state;
    bool take_offline;
};

MonitorTransition next_monitor_state(int state, TemperatureClass c);

// (temperature << 16) | status code.
std::uint32_t temperature_status_word(std::uint32_t t, TemperatureClass c);

class TemperatureMonitor {
public:
    // One poll: 0 after printing the "Card Temperature" line, -1 after
    // printing the reason.
    std::int32_t poll(Session& session);

    // The monitor state between polls.
    int state() const { return state_; }

private:
    int state_ = kMonitorStart;
};

}  // namespace cv
