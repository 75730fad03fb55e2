// One simulated board: the flash chip behind the ROM controller, the chip's
// register file, the flash and sensor semaphores, the four processor cores,
// the DS75 sensor on the I2C controller, and the free-running counter. The
// ports of a board (Rig devices) share all of it.
//
// Register reads and writes go through read_register / write_register with
// a switch on the address (after QEMU's device models); every address the
// switch does not name is plain storage (writes stored, reads return the
// stored value, 0 by default).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sim_chip_state.h"
#include "sim_faults.h"
#include "sim_flash_chip.h"
#include "sim_flash_storage.h"
#include "sim_layout.h"
#include "sim_rig_config.h"

namespace cvsim {

// A hardware semaphore (flash lock, sensor lock). Reading the acquire
// register grants the lock (returns the grant value, 1) when it is free and
// returns 0 while it is held, by us or by another agent; reading the release
// register frees our hold. Another agent's hold is not touched by our release.
//
// Whether a host program holds it, and the owner tag, are chip state
// (sim_chip_state.h): every program using the rig sees them, and the
// semaphore tells no program from another, as the hardware cannot. The
// other agent's hold is this program's fault injection; the counters are
// this program's.
struct HwLock {
    explicit HwLock(SemaphoreState& state) : held_by_host(state.held_by_host), owner_tag(state.owner_tag) {}
    HwLock(const HwLock&) = delete;
    HwLock& operator=(const HwLock&) = delete;

    bool& held_by_host;                 // held by the tools (this side of the driver)
    std::uint32_t& owner_tag;           // last value written to the owner register
    std::uint32_t other_hold_reads = 0; // another agent holds it for this many acquire reads (kForever)
    std::uint32_t grant_value = 1;
    std::uint64_t acquire_reads = 0;
    std::uint64_t release_reads = 0;
    std::uint64_t grants = 0;
    std::uint64_t refusals = 0;
    std::uint64_t releases_while_free = 0;  // release reads when we held nothing
    std::uint64_t owner_writes = 0;

    std::uint32_t acquire();
    void release();
    void hold_by_other(std::uint32_t reads) { other_hold_reads = reads; }
    bool held_by_other() const { return other_hold_reads > 0; }
    bool held() const { return held_by_host || held_by_other(); }
    void reset_counts() { acquire_reads = release_reads = grants = refusals = releases_while_free = owner_writes = 0; }
};

// What this program counted of a core; its state (online, control and halt
// registers) is chip state.
struct Core {
    std::uint64_t halts = 0;     // writes of 1 to the halt register
    std::uint64_t restarts = 0;  // control writes that brought a halted core back
};

struct Sensor {
    std::int32_t temperature = 45;
    std::uint32_t busy_reads = 2;        // status reads showing busy after each start
    std::uint32_t busy_left = 0;
    std::uint32_t device_address = 0;    // register 0x09B00080
    std::uint32_t data = 0;              // register 0x09B00088
    std::uint32_t pending = 0;           // reading of the transfer in progress
    std::uint64_t transfers = 0;         // starts (7 written to 0x09B00010)
    std::uint64_t transfers_without_lock = 0;
    std::uint64_t status_reads = 0;
    std::uint64_t data_reads = 0;
};

struct RomController {
    std::uint32_t instruction = 0;
    std::uint32_t address = 0;
    std::uint32_t write_data = 0;
    std::uint32_t address_bytes = 0;
    std::uint32_t read_data = 0;
    bool done = true;
    std::uint64_t instructions = 0;       // instruction-register writes
    std::uint64_t status_reads = 0;       // reads of the done register 0x09300004
    std::uint64_t ignored = 0;            // unknown codes or wrong address-byte counts
    std::uint64_t hung = 0;               // erases that never completed (fault)
    std::uint64_t without_lock = 0;       // instructions issued while we did not hold the flash lock
};

struct FlashAccessStats {
    std::uint64_t word_reads = 0;
    std::uint64_t word_writes = 0;
    std::uint64_t reads_without_lock = 0;   // word reads while we did not hold the flash lock
    std::uint64_t writes_without_lock = 0;
    std::uint64_t writes_while_cores_running = 0;  // programmed while any core was online
    std::uint64_t writes_ignored = 0;       // protected sector or busy chip
};

class Board {
    // Declared first: the chip and the semaphores below point into it.
    ChipStateStorage chip_state_;

public:
    // `chip_state` is the board's chip state as it stands (a shared file
    // keeps what earlier programs left); an empty one starts this program's
    // own at power-on.
    Board(const BoardConfig& config, FlashStorage storage, ChipStateStorage chip_state,
          const std::uint64_t* virtual_time_us);
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const BoardConfig& config() const { return config_; }
    const std::string& name() const { return config_.name; }

    // The chip state at power-on for `config`: the status register from
    // flash_status, owner tags and core registers from its register list.
    static ChipState power_on_state(const BoardConfig& config);
    // A power cycle of the board: the chip state's volatile part back to
    // power-on (non-volatile status bits kept), and this program's view of
    // the ROM controller, sensor and registers with it. The flash keeps
    // its content.
    void power_cycle();
    bool chip_state_shared() const { return chip_state_.mapped(); }
    const std::string& chip_state_path() const { return chip_state_.path(); }

    // ---- as the driver performs requests ----
    std::uint32_t read_register(std::uint32_t address);
    void write_register(std::uint32_t address, std::uint32_t value);
    std::uint32_t read_flash_word(std::uint32_t address) {
        ++flash_stats.word_reads;
        if (!flash_lock.held_by_host) ++flash_stats.reads_without_lock;
        return chip_.read_word(address);
    }
    void write_flash_word(std::uint32_t address, std::uint32_t value);

    // ---- direct access for tests (no side effects, nothing counted) ----
    FlashChip& flash() { return chip_; }
    const FlashChip& flash() const { return chip_; }
    std::uint8_t* flash_data() { return chip_.data(); }
    const std::uint8_t* flash_data() const { return chip_.data(); }
    bool flash_mapped() const { return storage_.mapped(); }
    const std::string& flash_path() const { return storage_.path(); }
    std::uint32_t peek_flash_word(std::uint32_t address) const { return chip_.read_word(address); }
    void poke_flash_word(std::uint32_t address, std::uint32_t value);
    // Bit rot: change flash bytes behind the tools' back.
    void poke_flash(std::uint32_t address, const void* data, std::size_t size);
    void poke_flash_byte(std::uint32_t address, std::uint8_t value) { poke_flash(address, &value, 1); }
    void flip_flash_bit(std::uint32_t address, unsigned bit);
    void load_flash_image(const std::uint8_t* image);  // whole 4 MiB

    std::uint32_t peek_register(std::uint32_t address) const;  // the stored value, no side effects
    void poke_register(std::uint32_t address, std::uint32_t value);  // store without side effects
    // The free-running counter now: counter_start + core_hz x virtual time
    // + counter_read_ticks x reads so far (32-bit wrap).
    std::uint32_t counter_value() const;
    void set_core_hz(std::uint64_t hz) { core_hz_ = hz; }
    std::uint64_t core_hz() const { return core_hz_; }
    void set_counter_start(std::uint32_t start) { counter_start_ = start; }
    void set_counter_read_ticks(std::uint32_t ticks) { counter_read_ticks_ = ticks; }
    // The next counter reads return these values, in order (then the clock again).
    void script_counter(std::vector<std::uint32_t> readings) {
        counter_script_ = std::move(readings);
        counter_script_next_ = 0;
    }
    std::uint64_t counter_reads() const { return counter_reads_; }

    bool core_online(int core) const {
        return core >= 0 && core < kCoreCount && chip_state_.state()->cores[core].online;
    }
    bool all_cores_online() const;
    bool any_core_online() const;
    const Core& core(int core) const { return cores_[core & 3]; }
    Core& core(int core) { return cores_[core & 3]; }

    void set_temperature(std::int32_t celsius) { sensor.temperature = celsius; }
    void set_window(unsigned index, std::uint32_t value) { window_[index & 15] = value; }

    // The temperature status word: last value written and how often.
    std::uint32_t temperature_status() const { return peek_register(reg::kTemperatureStatus); }
    std::uint64_t temperature_status_writes = 0;

    // ---- faults ----
    void arm_faults(const BoardFaults& faults);
    void clear_faults();
    const BoardFaults& faults() const { return faults_; }

    void reset_counters();

    HwLock flash_lock;
    HwLock sensor_lock;
    Sensor sensor;
    RomController rom;
    FlashAccessStats flash_stats;

private:
    void execute_instruction(std::uint32_t code);
    std::uint32_t read_generic(std::uint32_t address) const;
    void load_plain_registers();
    CoreState& core_state(int core) { return chip_state_.state()->cores[core]; }
    const CoreState& core_state(int core) const { return chip_state_.state()->cores[core]; }

    BoardConfig config_;
    FlashStorage storage_;
    FlashChip chip_;
    const std::uint64_t* virtual_time_us_;
    std::uint64_t core_hz_;
    std::uint32_t counter_start_;
    std::uint32_t counter_read_ticks_;
    std::uint64_t counter_reads_ = 0;
    std::vector<std::uint32_t> counter_script_;
    std::size_t counter_script_next_ = 0;
    std::array<Core, kCoreCount> cores_{};
    std::array<std::uint32_t, 16> window_{};
    std::uint32_t window_index_ = 0;
    BoardFaults faults_;
    std::unordered_map<std::uint32_t, std::uint32_t> registers_;
};

}  // namespace cvsim
