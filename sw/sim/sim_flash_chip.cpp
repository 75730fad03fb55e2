/*
 * Simulates the serial-flash command set over a byte array that lives elsewhere. Each command is
 * refused while the chip is busy. Erase and status-write commands also need the write-enable latch
 * and use it up. Erases and status writes start a busy count that only read_status_poll counts
 * down. Register state is reached through st_, which may be shared with a board, and every
 * accepted or refused command bumps one counter in stats.
 */
#include "sim_flash_chip.h"

#include <cstring>

namespace cvsim {

// The low two bits are never stored. They are rebuilt on each call from the latch and from busy(),
// and busy() also covers the stuck-busy fault.
std::uint8_t FlashChip::status() const {
    std::uint8_t value = std::uint8_t(st_->status & 0xFC);
    if (st_->write_enable_latch) value |= status_bit::kWriteEnableLatch;
    if (busy()) value |= status_bit::kBusy;
    return value;
}

void FlashChip::set_status(std::uint8_t value) {
    st_->status = std::uint8_t(value & 0xFC);
    st_->write_enable_latch = (value & status_bit::kWriteEnableLatch) != 0;
}

FlashChip::ProgramResult FlashChip::program_word(std::uint32_t address, std::uint32_t value) {
    // Rounds down to a word and wraps into the chip. With the 4 MiB size, 0x400006 becomes
    // 0x000004.
    address &= kFlashSize - 4;
    if (busy()) {
        ++stats.ignored_busy;
        return ProgramResult::kBusy;
    }
    // The driver's own write enable and page program leave the latch clear.
    st_->write_enable_latch = false;
    if (sector_protected(address / kSectorSize)) {
        ++stats.ignored_protected;
        return ProgramResult::kProtected;
    }
    std::uint8_t* p = mem_ + address;
    const std::uint32_t old = load_le32(p);
    // Programming can only clear bits. Old 0x0000FFFF with value 0x12345678 stores 0x00005678 and
    // counts one conflict, because the bits 0x12340000 stayed 0.
    if (~old & value) ++stats.nor_conflicts;
    store_le32(p, old & value);
    ++stats.words_programmed;
    return ProgramResult::kProgrammed;
}

void FlashChip::write_enable() {
    if (busy()) {
        ++stats.ignored_busy;
        return;
    }
    st_->write_enable_latch = true;
    ++stats.write_enables;
}

void FlashChip::write_disable() {
    if (busy()) {
        ++stats.ignored_busy;
        return;
    }
    st_->write_enable_latch = false;
    ++stats.write_disables;
}

std::uint8_t FlashChip::read_status_poll() {
    ++stats.status_reads;
    // The status is taken before the count-down, so the poll that takes the count from 1 to 0
    // still reports busy. With 3 sector-erase polls, polls one to three see busy and the fourth
    // sees it clear. A count of kForever is never decremented.
    const std::uint8_t value = status();
    if (st_->busy_polls > 0 && st_->busy_polls != kForever) --st_->busy_polls;
    return value;
}

void FlashChip::write_status(std::uint8_t value) {
    if (busy()) {
        ++stats.ignored_busy;
        return;
    }
    if (!st_->write_enable_latch) {
        ++stats.ignored_without_wel;
        return;
    }
    st_->write_enable_latch = false;
    st_->status = std::uint8_t(value & 0xFC);
    st_->busy_polls = status_write_busy_polls_;
    ++stats.status_writes;
}

void FlashChip::erase_range(std::uint32_t base, std::uint32_t size) { std::memset(mem_ + base, 0xFF, size); }

void FlashChip::sector_erase(std::uint32_t address) {
    if (busy()) {
        ++stats.ignored_busy;
        return;
    }
    if (!st_->write_enable_latch) {
        ++stats.ignored_without_wel;
        return;
    }
    // The latch is used up here even when the protection check below then refuses the erase.
    st_->write_enable_latch = false;
    const unsigned sector = (address & (kFlashSize - 1)) / kSectorSize;
    if (sector_protected(sector)) {
        ++stats.ignored_protected;
        return;
    }
    erase_range(sector * kSectorSize, kSectorSize);
    st_->busy_polls = sector_busy_polls_;
    ++stats.sector_erases;
}

void FlashChip::bulk_erase() {
    if (busy()) {
        ++stats.ignored_busy;
        return;
    }
    if (!st_->write_enable_latch) {
        ++stats.ignored_without_wel;
        return;
    }
    st_->write_enable_latch = false;
    // Any non-zero block-protect setting refuses the whole-chip erase, even a setting that
    // protects only one sector.
    if (block_protect_bits() != 0) {
        ++stats.ignored_protected;
        return;
    }
    erase_range(0, kFlashSize);
    st_->busy_polls = bulk_busy_polls_;
    ++stats.bulk_erases;
}

}  // namespace cvsim
