// The 4 MiB serial NOR flash of a simulated board (after flashrom's
// dummyflasher and QEMU's m25p80): the whole chip state in one object, one
// function per instruction, the write-enable latch checked and cleared by
// each command that needs it, programming that can only clear bits, block
// protection of the top of the array, and a busy bit that stays set for a
// number of status polls after an erase.
//
// The array itself lives outside (process memory or a mapped rig file);
// the chip only points at it. So does the status register, latch and busy
// time when a board's chip state is shared (sim_chip_state.h); a chip on
// its own keeps them itself.
#pragma once

#include <cstdint>

#include "sim_chip_state.h"
#include "sim_layout.h"

namespace cvsim {

struct FlashChipStats {
    std::uint64_t write_enables = 0;
    std::uint64_t write_disables = 0;
    std::uint64_t status_reads = 0;   // read-status polls (instruction 0x05)
    std::uint64_t status_writes = 0;  // accepted status-register writes
    std::uint64_t sector_erases = 0;  // executed sector erases
    std::uint64_t bulk_erases = 0;    // executed bulk erases
    std::uint64_t words_programmed = 0;
    std::uint64_t ignored_without_wel = 0;  // erase / status write without write enable
    std::uint64_t ignored_protected = 0;    // erase / program of a protected sector
    std::uint64_t ignored_busy = 0;         // commands and word writes while busy
    std::uint64_t nor_conflicts = 0;        // word writes that tried to turn a 0 bit into 1
};

class FlashChip {
public:
    explicit FlashChip(std::uint8_t* memory = nullptr, FlashStatusState* state = nullptr)
        : mem_(memory), st_(state != nullptr ? state : &own_state_) {}
    FlashChip(const FlashChip&) = delete;
    FlashChip& operator=(const FlashChip&) = delete;

    void attach(std::uint8_t* memory) { mem_ = memory; }
    std::uint8_t* data() { return mem_; }
    const std::uint8_t* data() const { return mem_; }

    // ---- word access through the driver (commands 50 and 51) ----
    // `address` must lie inside the chip; it is rounded down to a word.
    std::uint32_t read_word(std::uint32_t address) const { return load_le32(mem_ + (address & (kFlashSize - 4))); }
    enum class ProgramResult { kProgrammed, kProtected, kBusy };
    // new = old AND value; no write enable needed (the driver issues its own).
    ProgramResult program_word(std::uint32_t address, std::uint32_t value);

    // ---- serial-flash instructions, as the ROM controller issues them ----
    void write_enable();
    void write_disable();
    std::uint8_t read_status_poll();  // one 0x05: counts the busy time down
    void write_status(std::uint8_t value);
    void sector_erase(std::uint32_t address);
    void bulk_erase();

    // ---- state, for the board and for tests ----
    std::uint8_t status() const;  // the status byte, without side effects
    bool busy() const { return stuck_busy_ || st_->busy_polls > 0; }
    bool write_enabled() const { return st_->write_enable_latch; }
    std::uint8_t block_protect_bits() const {
        return std::uint8_t((st_->status & status_bit::kBlockProtectMask) >> 2);
    }
    bool sector_protected(unsigned sector) const { return sector >= first_protected_sector(); }
    unsigned first_protected_sector() const { return first_protected_for(block_protect_bits()); }  // 64: none
    std::uint32_t busy_polls_left() const { return st_->busy_polls; }

    // Test and rig set-up: stored bits 2-7 (and WEL from bit 1); busy is not settable here.
    void set_status(std::uint8_t value);
    void set_erase_busy_polls(std::uint32_t sector_polls, std::uint32_t bulk_polls) {
        sector_busy_polls_ = sector_polls;
        bulk_busy_polls_ = bulk_polls;
    }
    std::uint32_t sector_erase_busy_polls() const { return sector_busy_polls_; }
    std::uint32_t bulk_erase_busy_polls() const { return bulk_busy_polls_; }
    void set_status_write_busy_polls(std::uint32_t polls) { status_write_busy_polls_ = polls; }
    void set_stuck_busy(bool stuck) { stuck_busy_ = stuck; }
    bool stuck_busy() const { return stuck_busy_; }
    void clear_busy() { st_->busy_polls = 0; }

    // First protected sector for block-protect bits 0-7 (64 = nothing), the
    // table of common 32-Mbit parts with 64 sectors (M25P32 and alike):
    // none, upper 1/64, 1/32, 1/16, 1/8, 1/4, 1/2, all.
    static unsigned first_protected_for(std::uint8_t bp) {
        static constexpr unsigned kFirst[8] = {64, 63, 62, 60, 56, 48, 32, 0};
        return kFirst[bp & 7];
    }

    FlashChipStats stats;

private:
    void erase_range(std::uint32_t base, std::uint32_t size);

    std::uint8_t* mem_;
    FlashStatusState own_state_;
    FlashStatusState* st_;  // own_state_, or the board's chip state
    bool stuck_busy_ = false;  // a fault of this program's plan, not chip state
    std::uint32_t sector_busy_polls_ = 3;
    std::uint32_t bulk_busy_polls_ = 5;
    std::uint32_t status_write_busy_polls_ = 1;
};

}  // namespace cvsim
