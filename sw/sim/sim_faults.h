// Fault injection for the simulated adapter: one plan, armed on a rig with
// Rig::arm(plan) and removed with Rig::disarm(). Nothing here costs anything
// while no plan is armed (the request path tests one flag).
//
//   cvsim::FaultPlan plan;
//   plan.fail_request_at(5);                        // 5th request after arming fails in transport (31)
//   plan.fail_transport(51, 0x3E8000, 0x3E83FF);    // word writes to that range fail in transport
//   plan.driver_status_at(1, 7, 0x06100008);        // register read answered with status 7
//   plan.fail_word_write(0x3E8418);                 // status -1, nothing programmed
//   plan.fail_word_read(0x004008);                  // status -1, value 0xFFFFFFFF
//   plan.board_faults.bulk_erase_hangs = cvsim::kForever;  // done bit never set
//   plan.board_faults.stuck_busy = true;
//   plan.board_faults.flash_lock_held_for = cvsim::kForever;  // never granted
//   plan.board_faults.sensor_busy_for = 3000;
//   rig.arm(plan);
//
// Flash bit rot is no plan item: change the flash behind the tools' back
// with Board::poke_flash / Board::flip_flash_bit.
#pragma once

#include <cstdint>
#include <vector>

#include "sim_layout.h"

namespace cvsim {

inline constexpr std::uint32_t kAnyCommand = 0xFFFFFFFFu;

// Selects requests: by command, by the block's address field (low 32 bits,
// inclusive range), by device number. A rule lets `skip` matching requests
// through, then hits the next `times` ones (kForever: all that follow).
struct RequestRule {
    std::uint32_t command = kAnyCommand;
    std::uint32_t first = 0;
    std::uint32_t last = 0xFFFFFFFFu;
    int device = -1;  // -1: any device
    std::uint32_t skip = 0;
    std::uint32_t times = kForever;
    // Transport rule: the system error code returned by transact.
    // Status rule: the driver status put in the reply (as a signed value).
    std::uint32_t code = 31;
    // Status rule only: still carry the request out (a read then delivers
    // its value, a write takes effect); otherwise the request has no effect
    // and a read-type reply carries 0xFF bytes in its value field.
    bool perform = false;

    // Filled in by the rig while armed.
    std::uint64_t seen = 0;  // matching requests
    std::uint64_t hits = 0;  // requests the rule acted on

    bool matches(std::uint32_t cmd, std::uint32_t address, int dev) const {
        return (command == kAnyCommand || command == cmd) && address >= first && address <= last &&
               (device < 0 || device == dev);
    }
};

// Faults of the board hardware. Applied to the board selected by
// FaultPlan::board (-1: every board of the rig).
struct BoardFaults {
    // The next N sector / bulk erase instructions never complete: the ROM
    // controller's done bit stays clear (until the next instruction) and
    // nothing is erased. kForever: every one.
    std::uint32_t sector_erase_hangs = 0;
    std::uint32_t bulk_erase_hangs = 0;
    // The flash status register reads busy for ever; a busy chip ignores
    // every instruction but read-status, and the driver's word writes.
    bool stuck_busy = false;
    // Another agent (firmware, driver) holds the lock for this many acquire
    // reads, which read 0; the next one is granted. kForever: never granted.
    std::uint32_t flash_lock_held_for = 0;
    std::uint32_t sensor_lock_held_for = 0;
    // The I2C controller shows busy for this many status reads after each
    // start (instead of the board's normal time); kForever: always busy.
    std::uint32_t sensor_busy_for = 0;
};

struct FaultPlan {
    // Transport failure of the Nth request after arming (1 = the first
    // request after Rig::arm), and of `transport_fail_count` - 1 more after
    // it (kForever: all from there). 0: off.
    std::uint64_t transport_fail_at = 0;
    std::uint32_t transport_fail_count = 1;
    std::uint32_t transport_fail_error = 31;

    std::vector<RequestRule> transport_failures;  // code = system error code
    std::vector<RequestRule> driver_statuses;     // code = driver status

    int board = -1;  // board index that board_faults apply to; -1: all
    BoardFaults board_faults;

    // ---- helpers ----
    FaultPlan& fail_request_at(std::uint64_t nth, std::uint32_t count = 1, std::uint32_t error = 31) {
        transport_fail_at = nth;
        transport_fail_count = count;
        transport_fail_error = error;
        return *this;
    }
    RequestRule& fail_transport(std::uint32_t command, std::uint32_t first = 0, std::uint32_t last = 0xFFFFFFFFu,
                                std::uint32_t error = 31) {
        RequestRule rule;
        rule.command = command;
        rule.first = first;
        rule.last = last;
        rule.code = error;
        transport_failures.push_back(rule);
        return transport_failures.back();
    }
    // A driver status for every request of `command`.
    RequestRule& driver_status(std::uint32_t command, std::int32_t status) {
        RequestRule rule;
        rule.command = command;
        rule.code = std::uint32_t(status);
        driver_statuses.push_back(rule);
        return driver_statuses.back();
    }
    // ... only for addresses first..last (last defaults to first: one address).
    RequestRule& driver_status(std::uint32_t command, std::int32_t status, std::uint32_t first,
                               std::uint32_t last) {
        RequestRule& rule = driver_status(command, status);
        rule.first = first;
        rule.last = last < first ? first : last;
        return rule;
    }
    RequestRule& driver_status_at(std::uint32_t command, std::int32_t status, std::uint32_t address) {
        return driver_status(command, status, address, address);
    }
    // Flash word write (command 51) to the word holding `address`: status -1, nothing programmed.
    RequestRule& fail_word_write(std::uint32_t address) {
        return driver_status(51, -1, address & ~3u, address | 3u);
    }
    // Flash word read (command 50) of the word holding `address`: status -1, value 0xFFFFFFFF.
    RequestRule& fail_word_read(std::uint32_t address) {
        return driver_status(50, -1, address & ~3u, address | 3u);
    }
};

}  // namespace cvsim
