/*
 * Simulates one board as the driver reaches it through register reads and writes and flash word
 * writes: the flash controller with its instruction register, two hardware locks, a temperature
 * sensor on I2C, the cores' control and halt registers, a cycle counter and a register window.
 * Lock, core and flash-status state lives in a ChipStateStorage that may be a mapped file shared
 * by several programs; everything else (plain registers, ROM controller fields, sensor transfer,
 * counters) belongs to this Board object. read_register and write_register carry the hardware's
 * side effects, such as taking a lock on read, running an instruction on write and counting down
 * busy states. peek_register and poke_register reach the same values without those effects or
 * counters. Faults set by arm_faults persist until clear_faults, and power_cycle rebuilds the chip
 * state from the config while keeping the flash status.
 */
#include "sim_board.h"

#include <atomic>
#include <cstring>
#include <utility>

namespace cvsim {

// ---- HwLock -----------------------------------------------------------------

// The hold flag may be shared with other programs (a mapped chip-state
// file): taking and freeing it are single atomic exchanges, as the
// hardware semaphore is one.
std::uint32_t HwLock::acquire() {
    // Every read is counted, refused or not.
    ++acquire_reads;
    // While another holder is simulated, each read is refused and uses up one of its remaining
    // reads; kForever never runs down. With other_hold_reads at 2, two reads are refused and the
    // third can be granted.
    if (other_hold_reads > 0) {
        if (other_hold_reads != kForever) --other_hold_reads;
        ++refusals;
        return 0;
    }
    // exchange returns the previous flag, so only the read that turns it from false to true is
    // granted. A lock already held, by this program or by another sharing the mapped state, is
    // refused with 0.
    if (std::atomic_ref<bool>(held_by_host).exchange(true)) {
        ++refusals;
        return 0;
    }
    ++grants;
    return grant_value;
}

void HwLock::release() {
    ++release_reads;
    // Releasing a free lock leaves it free but is counted.
    if (!std::atomic_ref<bool>(held_by_host).exchange(false)) ++releases_while_free;
}

// ---- Board ------------------------------------------------------------------

Board::Board(const BoardConfig& config, FlashStorage storage, ChipStateStorage chip_state,
             const std::uint64_t* virtual_time_us)
    : chip_state_(chip_state.valid() ? std::move(chip_state) : ChipStateStorage::in_memory(power_on_state(config))),
      flash_lock(chip_state_.state()->flash_lock),
      sensor_lock(chip_state_.state()->sensor_lock),
      config_(config),
      storage_(std::move(storage)),
      chip_(storage_.data(), &chip_state_.state()->flash),
      virtual_time_us_(virtual_time_us),
      core_hz_(config.core_hz),
      counter_start_(config.counter_start),
      counter_read_ticks_(config.counter_read_ticks) {
    // These poll counts set how many status polls report busy after an erase or status write.
    chip_.set_erase_busy_polls(config.sector_erase_busy_polls, config.bulk_erase_busy_polls);
    chip_.set_status_write_busy_polls(config.status_write_busy_polls);
    flash_lock.grant_value = config.lock_grant_value;
    sensor_lock.grant_value = config.lock_grant_value;
    sensor.temperature = config.temperature;
    sensor.busy_reads = config.i2c_busy_reads;
    // Plain registers come last: load_plain_registers reads config_ and writes through
    // poke_register, which uses the locks and sensor set up above.
    load_plain_registers();
}

// Core registers: control at 0x07100030 + c * 0x100000, halt 12 bytes above.
static int core_register(std::uint32_t address, bool* is_halt) {
    // Worked example: 0x07200030 gives offset 0x100000, within 0, so it is core 1's control
    // register; 0x0720003C gives within 12, so it is core 1's halt register. Any other position
    // inside a stride returns -1.
    if (address < reg::kCoreControl0 || address > reg::core_halt(kCoreCount - 1)) return -1;
    const std::uint32_t offset = address - reg::kCoreControl0;
    const std::uint32_t within = offset % reg::kCoreStride;
    if (within != 0 && within != reg::kCoreHalt0 - reg::kCoreControl0) return -1;
    *is_halt = within != 0;
    return int(offset / reg::kCoreStride);
}

// Registers whose value is chip state rather than this program's.
static bool chip_state_register(std::uint32_t address) {
    // load_plain_registers uses this to skip the config entries that power_on_state already placed
    // in the chip state.
    bool is_halt = false;
    return address == reg::kFlashLockOwner || address == reg::kSensorLockOwner || core_register(address, &is_halt) >= 0;
}

ChipState Board::power_on_state(const BoardConfig& config) {
    // Starts from the configured flash status. Config entries for the lock owner tags and the core
    // registers go into the state; all other entries are left to load_plain_registers.
    ChipState state = chip_state_at_power_on(config.flash_status);
    for (const auto& [address, value] : config.registers) {
        bool is_halt = false;
        const int core = core_register(address, &is_halt);
        if (address == reg::kFlashLockOwner) state.flash_lock.owner_tag = value;
        else if (address == reg::kSensorLockOwner) state.sensor_lock.owner_tag = value;
        else if (core >= 0) (is_halt ? state.cores[core].halt : state.cores[core].control) = value;
    }
    return state;
}

// The registers this program keeps, as the board's config gives them.
void Board::load_plain_registers() {
    // Clears the register map and resets the window index before refilling. The config's own
    // register list is applied after the fixed fields, so it can override them, and it goes
    // through poke_register so special addresses land in their fields.
    window_ = config_.window;
    window_index_ = 0;
    registers_.clear();
    registers_[reg::kChipRevision] = config_.chip_revision;
    registers_[reg::kMemClockDivider] = config_.mem_divider;
    registers_[reg::kDdrControl] = config_.ddr_control;
    registers_[reg::kQdrControl] = config_.qdr_control;
    registers_[reg::kIcacheControl] = config_.icache_control;
    registers_[reg::kDcacheControl] = config_.dcache_control;
    registers_[reg::kRunningFwMajor] = config_.running_firmware[0];
    registers_[reg::kRunningFwMinor] = config_.running_firmware[1];
    registers_[reg::kRunningFwSub] = config_.running_firmware[2];
    for (const auto& [address, value] : config_.registers)
        if (!chip_state_register(address)) poke_register(address, value);
}

void Board::power_cycle() {
    ChipState& state = *chip_state_.state();
    ChipState fresh = power_on_state(config_);
    // Everything else in the chip state is reset, including lock holds and core state. Because the
    // state may be shared, other programs see the change at once.
    fresh.flash.status = state.flash.status;  // non-volatile on the chip
    state = fresh;
    // The ROM controller goes back to idle with done set, any sensor transfer in progress is
    // dropped, and the counter script is cleared. counter_reads_ and virtual time are kept.
    rom.instruction = rom.address = rom.write_data = rom.address_bytes = rom.read_data = 0;
    rom.done = true;
    sensor.busy_left = 0;
    sensor.device_address = sensor.data = sensor.pending = 0;
    counter_script_.clear();
    counter_script_next_ = 0;
    load_plain_registers();
}

std::uint32_t Board::counter_value() const {
    const std::uint64_t t = *virtual_time_us_;
    // Splitting the time into whole seconds and the remainder keeps core_hz_ * t from overflowing.
    // With core_hz_ 1e9 and t 2,500,000 µs: 2e9 + 1e9*500000/1e6 = 2.5e9 ticks. The reads term
    // makes back-to-back reads at one virtual time still increase, and the sum wraps at 32 bits.
    const std::uint64_t ticks = core_hz_ * (t / 1000000) + core_hz_ * (t % 1000000) / 1000000;
    return std::uint32_t(counter_start_ + ticks + counter_reads_ * counter_read_ticks_);
}

bool Board::all_cores_online() const {
    for (int c = 0; c < kCoreCount; ++c)
        if (!core_state(c).online) return false;
    return true;
}

bool Board::any_core_online() const {
    for (int c = 0; c < kCoreCount; ++c)
        if (core_state(c).online) return true;
    return false;
}

std::uint32_t Board::read_generic(std::uint32_t address) const {
    // Addresses never written read as 0.
    const auto it = registers_.find(address);
    return it == registers_.end() ? 0 : it->second;
}

std::uint32_t Board::read_register(std::uint32_t address) {
    // Reading has side effects here: ROM status and I2C status reads are counted, the lock acquire
    // and release registers act on read, and counter reads advance the counter.
    switch (address) {
        case reg::kRomStatus:
            ++rom.status_reads;
            return rom.done ? kRomDoneBit : 0;
        case reg::kRomInstruction: return rom.instruction;
        case reg::kRomAddress: return rom.address;
        case reg::kRomWriteData: return rom.write_data;
        case reg::kRomAddressBytes: return rom.address_bytes;
        case reg::kRomReadData: return rom.read_data;
        case reg::kFlashLockAcquire: return flash_lock.acquire();
        case reg::kFlashLockRelease: flash_lock.release(); return 0;
        case reg::kSensorLockAcquire: return sensor_lock.acquire();
        case reg::kSensorLockRelease: sensor_lock.release(); return 0;
        case reg::kFlashLockOwner: return flash_lock.owner_tag;
        case reg::kSensorLockOwner: return sensor_lock.owner_tag;
        case reg::kCounter: {
            // Scripted values are returned first, in order, and do not advance counter_reads_.
            if (counter_script_next_ < counter_script_.size()) return counter_script_[counter_script_next_++];
            const std::uint32_t value = counter_value();
            ++counter_reads_;
            return value;
        }
        case reg::kWindowIndex: return window_index_;
        // The window index can be written with any value; indices from 16 up read 0.
        case reg::kWindowData: return window_index_ < 16 ? window_[window_index_] : 0;
        case reg::kI2cDeviceAddress: return sensor.device_address;
        case reg::kI2cStatus:
            ++sensor.status_reads;
            // The read that brings busy_left to zero still reports busy but latches the pending
            // value into data. With busy_left 2: busy, busy (latch), then 0. kForever stays busy
            // until clear_faults.
            if (sensor.busy_left > 0) {
                if (sensor.busy_left != kForever && --sensor.busy_left == 0) sensor.data = sensor.pending;
                return kI2cBusyBit;
            }
            return 0;
        case reg::kI2cReadData:
            ++sensor.data_reads;
            return sensor.data;
        default: break;
    }
    bool is_halt = false;
    const int core = core_register(address, &is_halt);
    // Core registers are read from the chip state; every other address falls back to the register
    // map.
    if (core >= 0) return is_halt ? core_state(core).halt : core_state(core).control;
    return read_generic(address);
}

void Board::write_register(std::uint32_t address, std::uint32_t value) {
    switch (address) {
        // The instruction runs as soon as it is written, so the address, write data and
        // address-byte count must be written before it.
        case reg::kRomInstruction:
            rom.instruction = value;
            execute_instruction(value);
            return;
        case reg::kRomAddress: rom.address = value; return;
        case reg::kRomWriteData: rom.write_data = value; return;
        case reg::kRomAddressBytes: rom.address_bytes = value; return;
        case reg::kRomStatus:
        case reg::kRomReadData:
        case reg::kFlashLockAcquire:
        case reg::kFlashLockRelease:
        case reg::kSensorLockAcquire:
        case reg::kSensorLockRelease:
        case reg::kCounter:
        case reg::kWindowData:
        case reg::kI2cStatus:
        case reg::kI2cReadData:
            return;  // read-only: the write is ignored
        case reg::kFlashLockOwner:
            flash_lock.owner_tag = value;
            // Owner writes are counted so tests can see whether the tools tagged the lock.
            ++flash_lock.owner_writes;
            return;
        case reg::kSensorLockOwner:
            sensor_lock.owner_tag = value;
            ++sensor_lock.owner_writes;
            return;
        case reg::kWindowIndex: window_index_ = value; return;
        case reg::kI2cDeviceAddress: sensor.device_address = value; return;
        case reg::kI2cStart:
            // Only kI2cStartRead begins a transfer. The device at kDs75Address answers with the
            // temperature and any other address with 0xFFFFFFFF. A sensor busy fault replaces the
            // configured busy count; a count of zero makes the data readable at once.
            registers_[address] = value;
            if (value == kI2cStartRead) {
                ++sensor.transfers;
                if (!sensor_lock.held_by_host) ++sensor.transfers_without_lock;
                sensor.pending = sensor.device_address == kDs75Address ? std::uint32_t(sensor.temperature) : 0xFFFFFFFFu;
                sensor.busy_left = faults_.sensor_busy_for != 0 ? faults_.sensor_busy_for : sensor.busy_reads;
                if (sensor.busy_left == 0) sensor.data = sensor.pending;
            }
            return;
        case reg::kTemperatureStatus:
            registers_[address] = value;
            ++temperature_status_writes;
            return;
        default: break;
    }
    bool is_halt = false;
    const int core = core_register(address, &is_halt);
    if (core >= 0) {
        CoreState& c = core_state(core);
        // A halt write of 1 takes the core offline and counts a halt, while other halt values are
        // only stored. Any control write brings an offline core back online and counts a restart.
        if (is_halt) {
            c.halt = value;
            if (value == 1) {
                c.online = false;
                ++cores_[core].halts;
            }
        } else {
            c.control = value;
            if (!c.online) {
                c.online = true;
                ++cores_[core].restarts;
            }
        }
        return;
    }
    // Unknown addresses are kept in the map, so they read back what was written.
    registers_[address] = value;
}

void Board::execute_instruction(std::uint32_t code) {
    // Done is set before the switch, so only a hang fault leaves it false.
    ++rom.instructions;
    if (!flash_lock.held_by_host) ++rom.without_lock;
    rom.done = true;
    switch (code) {
        case op::kWriteEnable:
        case op::kWriteDisable:
        case op::kWriteStatus:
            // A command without address bytes: sent with address bytes, the
            // chip sees a malformed command and does nothing.
            if (rom.address_bytes != 0) {
                ++rom.ignored;
                return;
            }
            if (code == op::kWriteEnable)
                chip_.write_enable();
            else if (code == op::kWriteDisable)
                chip_.write_disable();
            else
                chip_.write_status(std::uint8_t(rom.write_data));
            return;
        case op::kReadStatus:
            // The chip's status goes to read_data, where the tools read it through kRomReadData.
            rom.read_data = chip_.read_status_poll();
            return;
        case op::kSectorErase:
            // A hang fault is checked before the address-byte check. Done stays false, so ROM
            // status reads never report done; each hung erase uses up one count unless the count
            // is kForever.
            if (faults_.sector_erase_hangs != 0) {
                if (faults_.sector_erase_hangs != kForever) --faults_.sector_erase_hangs;
                rom.done = false;
                ++rom.hung;
                return;
            }
            // A sector erase needs exactly three address bytes, and only the low 24 bits of the
            // address reach the chip.
            if (rom.address_bytes != 3) {
                ++rom.ignored;
                return;
            }
            chip_.sector_erase(rom.address & 0xFFFFFFu);
            return;
        case op::kBulkErase:
            if (faults_.bulk_erase_hangs != 0) {
                if (faults_.bulk_erase_hangs != kForever) --faults_.bulk_erase_hangs;
                rom.done = false;
                ++rom.hung;
                return;
            }
            if (rom.address_bytes != 0) {
                ++rom.ignored;
                return;
            }
            chip_.bulk_erase();
            return;
        // An unknown opcode is only counted, and done still reads set.
        default:
            ++rom.ignored;
            return;
    }
}

void Board::write_flash_word(std::uint32_t address, std::uint32_t value) {
    // Each word write is counted, and so are writes without the flash lock. A write the chip does
    // not program counts as ignored; a programmed write while any core is online is counted
    // separately.
    ++flash_stats.word_writes;
    if (!flash_lock.held_by_host) ++flash_stats.writes_without_lock;
    if (chip_.program_word(address, value) != FlashChip::ProgramResult::kProgrammed)
        ++flash_stats.writes_ignored;
    else if (any_core_online())
        ++flash_stats.writes_while_cores_running;
}

std::uint32_t Board::peek_register(std::uint32_t address) const {
    switch (address) {
        case reg::kRomStatus: return rom.done ? kRomDoneBit : 0;
        case reg::kRomInstruction: return rom.instruction;
        case reg::kRomAddress: return rom.address;
        case reg::kRomWriteData: return rom.write_data;
        case reg::kRomAddressBytes: return rom.address_bytes;
        case reg::kRomReadData: return rom.read_data;
        case reg::kFlashLockOwner: return flash_lock.owner_tag;
        case reg::kSensorLockOwner: return sensor_lock.owner_tag;
        case reg::kCounter: return counter_value();
        case reg::kWindowIndex: return window_index_;
        case reg::kWindowData: return window_index_ < 16 ? window_[window_index_] : 0;
        case reg::kI2cDeviceAddress: return sensor.device_address;
        case reg::kI2cStatus: return sensor.busy_left > 0 ? kI2cBusyBit : 0;
        case reg::kI2cReadData: return sensor.data;
        default: break;
    }
    bool is_halt = false;
    const int core = core_register(address, &is_halt);
    if (core >= 0) return is_halt ? core_state(core).halt : core_state(core).control;
    return read_generic(address);
}

void Board::poke_register(std::uint32_t address, std::uint32_t value) {
    switch (address) {
        case reg::kFlashLockOwner: flash_lock.owner_tag = value; return;
        case reg::kSensorLockOwner: sensor_lock.owner_tag = value; return;
        case reg::kWindowIndex: window_index_ = value; return;
        case reg::kI2cDeviceAddress: sensor.device_address = value; return;
        case reg::kI2cReadData: sensor.data = value; return;
        default: break;
    }
    bool is_halt = false;
    const int core = core_register(address, &is_halt);
    if (core >= 0) {
        (is_halt ? core_state(core).halt : core_state(core).control) = value;
        return;
    }
    registers_[address] = value;
}

void Board::poke_flash_word(std::uint32_t address, std::uint32_t value) {
    std::uint8_t bytes[4];
    // The address is rounded down to a 4-byte boundary, so 0x1002 writes 0x1000..0x1003, in
    // little-endian order.
    store_le32(bytes, value);
    poke_flash(address & ~3u, bytes, 4);
}

void Board::poke_flash(std::uint32_t address, const void* data, std::size_t size) {
    // Writes straight into the flash bytes, bypassing the chip's program rules and statistics.
    // Out-of-range starts are ignored and long writes are clipped: a start of kFlashSize-2 with
    // size 4 copies 2 bytes.
    if (address >= kFlashSize) return;
    if (size > kFlashSize - address) size = kFlashSize - address;
    std::memcpy(chip_.data() + address, data, size);
}

void Board::flip_flash_bit(std::uint32_t address, unsigned bit) {
    if (address >= kFlashSize) return;
    // Only the low three bits of bit are used, so bit 9 flips bit 1.
    chip_.data()[address] ^= std::uint8_t(1u << (bit & 7));
}

// Copies exactly kFlashSize bytes from image.
void Board::load_flash_image(const std::uint8_t* image) { std::memcpy(chip_.data(), image, kFlashSize); }

void Board::arm_faults(const BoardFaults& faults) {
    // Only nonzero or true fields take effect, so arming again merges with earlier faults rather
    // than clearing them.
    if (faults.sector_erase_hangs != 0) faults_.sector_erase_hangs = faults.sector_erase_hangs;
    if (faults.bulk_erase_hangs != 0) faults_.bulk_erase_hangs = faults.bulk_erase_hangs;
    if (faults.stuck_busy) {
        faults_.stuck_busy = true;
        chip_.set_stuck_busy(true);
    }
    if (faults.flash_lock_held_for != 0) flash_lock.hold_by_other(faults.flash_lock_held_for);
    if (faults.sensor_lock_held_for != 0) sensor_lock.hold_by_other(faults.sensor_lock_held_for);
    if (faults.sensor_busy_for != 0) faults_.sensor_busy_for = faults.sensor_busy_for;
}

void Board::clear_faults() {
    // A sensor busy forever is released and its pending value latched; a finite busy count keeps
    // counting down through status reads.
    faults_ = BoardFaults{};
    chip_.set_stuck_busy(false);
    flash_lock.hold_by_other(0);
    sensor_lock.hold_by_other(0);
    if (sensor.busy_left == kForever) {
        sensor.busy_left = 0;
        sensor.data = sensor.pending;
    }
}

void Board::reset_counters() {
    // Only counters are reset; register, lock, chip and fault state are left as they are.
    flash_lock.reset_counts();
    sensor_lock.reset_counts();
    sensor.transfers = sensor.transfers_without_lock = sensor.status_reads = sensor.data_reads = 0;
    rom.instructions = rom.status_reads = rom.ignored = rom.hung = rom.without_lock = 0;
    flash_stats = FlashAccessStats{};
    chip_.stats = FlashChipStats{};
    temperature_status_writes = 0;
    for (Core& c : cores_) c.halts = c.restarts = 0;
}

}  // namespace cvsim
