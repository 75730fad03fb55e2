/*
 * Samples each inventory board for the metrics. A board the inventory found held by another
 * program is only marked busy. Otherwise its first device is bound and the board claimed quietly;
 * under that claim its whole flash is read and checked, then its sensor and firmware registers are
 * read. Each port's link is then asked, except on a busy board. Every sample keeps a pointer into
 * the caller's inventory vector, so that vector must outlive the samples and must not be resized.
 */
#include "metrics_sample.h"

#include <chrono>

#include "adapter_selection.h"
#include "board_records.h"
#include "board_claim.h"
#include "diag_requests.h"
#include "flash_snapshot.h"
#include "outcome.h"
#include "request_channel.h"
#include "result_codes.h"
#include "temperature_monitor.h"
#include "session.h"

namespace cv::ctl {
namespace {

// Wall-clock seconds since 1970, the same scale as metric_families' `now`.
std::int64_t seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Stops at the first failing register read (the || short-circuits) and then gives "", so a partly
// read version never appears; 3, 4 and 120 give "3.4.120".
std::string running_firmware_text(Session& session) {
    std::uint32_t major = 0, minor = 0, sub = 0;
    if (read_register(session, kRegFirmwareMajor, major) != 0 ||
        read_register(session, kRegFirmwareMinor, minor) != 0 || read_register(session, kRegFirmwareSub, sub) != 0)
        return "";
    return format("%u.%u.%u", unsigned(major), unsigned(minor), unsigned(sub));
}

// `verified` is set even when the read fails, so a failed read counts as a check with the read's
// code. Only a read returning 0 goes on to the digest check, and any failing sector turns the
// result into a digest mismatch with those sectors listed.
void check_flash(Session& session, BoardSample& sample) {
    FlashBytes flash;
    sample.verify_time = seconds_now();
    sample.verify_result = read_whole_flash(session, flash);
    sample.verified = true;
    if (sample.verify_result != 0) return;
    sample.bad_sectors = sectors_failing_digest(flash);
    if (!sample.bad_sectors.empty()) sample.verify_result = result::kDigestMismatch;
}

// A failed sensor read leaves temperature_c empty and the state "unknown". The state needs the
// board type from board_info, so it is worked out only when the records were readable; otherwise
// the reading is kept and the state stays "unknown".
void read_temperature(Session& session, BoardSample& sample) {
    std::uint32_t reading = 0;
    if (!read_sensor_temperature(session, reading)) return;
    sample.temperature_c = std::int32_t(reading);
    if (sample.board->readable)
        sample.temperature_state = temperature_state_of(sample.board->board_type(), *sample.temperature_c);
}

// Everything read from the board's chip, under its claim: one read of the
// whole flash, the sensor, the running firmware.
void read_board(Session& session, BoardSample& sample) {
    // A device that cannot be bound counts as a failed check at this moment, not as an unchecked
    // board.
    if (bind_exact_adapter(session, sample.board->first_device()) != 0) {
        sample.verified = true;
        sample.verify_time = seconds_now();
        sample.verify_result = result::kFailed;
        return;
    }
    // The claim lives until the function returns, so all three reads below happen under it. A
    // refused claim marks the board busy with the refusal as holder, reads nothing and leaves
    // `verified` false.
    const BoardClaim claim(session, ClaimNotice::quiet);
    if (!claim.held()) {
        sample.busy = true;
        sample.holder = claim.refusal();
        return;
    }
    check_flash(session, sample);
    read_temperature(session, sample);
    sample.running_firmware = running_firmware_text(session);
}

}  // namespace

// A negative reading returns before the cast to unsigned, which would otherwise turn it into a
// huge value. The final return covers a class outside the three named ones.
std::string temperature_state_of(std::uint32_t board_type, std::int32_t temperature_c) {
    const TemperatureThresholds* row = find_temperature_thresholds(board_type);
    if (row == nullptr) return "unknown";
    if (temperature_c < 0) return "normal";
    // One reading, no history: the monitor's class from its start state.
    switch (classify_temperature(std::uint32_t(temperature_c), *row, kMonitorStart)) {
        case TemperatureClass::kNormal: return "normal";
        case TemperatureClass::kAlarm: return "alarm";
        case TemperatureClass::kShutdown: return "shutdown";
    }
    return "unknown";
}

std::vector<BoardSample> sample_boards(Session& session, const std::vector<BoardEntry>& boards) {
    std::vector<BoardSample> samples;
    for (const BoardEntry& board : boards) {
        BoardSample sample;
        sample.board = &board;
        // The inventory already waited for a board another program holds.
        if (!board.in_use.empty()) {
            sample.busy = true;
            sample.holder = board.in_use;
        } else {
            read_board(session, sample);
        }
        for (const PortEntry& port : board.ports) {
            PortSample port_sample{port, std::nullopt};
            // Left empty for a busy board; a zero return from get_link_status counts as up, any
            // other as down.
            if (!sample.busy) port_sample.link_up = get_link_status(session, port.device) == 0;
            sample.ports.push_back(port_sample);
        }
        samples.push_back(sample);
    }
    return samples;
}

}  // namespace cv::ctl
