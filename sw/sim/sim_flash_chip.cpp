#include "sim_flash_chip.h"

#include <cstring>

namespace cvsim {

unsigned FlashChip::first_protected_for(std::uint8_t bp) {
    // BP2..BP0: none, upper 1/64, 1/32, 1/16, 1/8, 1/4, 1/2, all.
    static constexpr unsigned kFirst[8] = {64, 63, 62, 60, 56, 48, 32, 0};
    return kFirst[bp & 7];
}

std::uint8_t FlashChip::status() const {
    std::uint8_t value = std::uint8_t(sr_ & 0xFC);
    if (wel_) value |= status_bit::kWriteEnableLatch;
    if (busy()) value |= status_bit::kBusy;
    return value;
}

void FlashChip::set_status(std::uint8_t value) {
    sr_ = std::uint8_t(value & 0xFC);
    wel_ = (value & status_bit::kWriteEnableLatch) != 0;
    first_protected_ = first_protected_for(block_protect_bits());
}

FlashChip::ProgramResult FlashChip::program_word(std::uint32_t address, std::uint32_t value) {
    address &= kFlashSize - 4;
    if (busy()) {
        ++stats.ignored_busy;
        return ProgramResult::kBusy;
    }
    // The driver's own write enable and page program leave the latch clear.
    wel_ = false;
    if (sector_protected(address / kSectorSize)) {
        ++stats.ignored_protected;
        return ProgramResult::kProtected;
    }
    std::uint8_t* p = mem_ + address;
    const std::uint32_t old = load_le32(p);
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
    wel_ = true;
    ++stats.write_enables;
}

void FlashChip::write_disable() {
    if (busy()) {
        ++stats.ignored_busy;
        return;
    }
    wel_ = false;
    ++stats.write_disables;
}

std::uint8_t FlashChip::read_status_poll() {
    ++stats.status_reads;
    const std::uint8_t value = status();
    if (busy_polls_ > 0 && busy_polls_ != kForever) --busy_polls_;
    return value;
}

void FlashChip::write_status(std::uint8_t value) {
    if (busy()) {
        ++stats.ignored_busy;
        return;
    }
    if (!wel_) {
        ++stats.ignored_without_wel;
        return;
    }
    wel_ = false;
    sr_ = std::uint8_t(value & 0xFC);
    first_protected_ = first_protected_for(block_protect_bits());
    busy_polls_ = status_write_busy_polls_;
    ++stats.status_writes;
}

void FlashChip::erase_range(std::uint32_t base, std::uint32_t size) { std::memset(mem_ + base, 0xFF, size); }

void FlashChip::sector_erase(std::uint32_t address) {
    if (busy()) {
        ++stats.ignored_busy;
        return;
    }
    if (!wel_) {
        ++stats.ignored_without_wel;
        return;
    }
    wel_ = false;
    const unsigned sector = (address & (kFlashSize - 1)) / kSectorSize;
    if (sector_protected(sector)) {
        ++stats.ignored_protected;
        return;
    }
    erase_range(sector * kSectorSize, kSectorSize);
    busy_polls_ = sector_busy_polls_;
    ++stats.sector_erases;
}

void FlashChip::bulk_erase() {
    if (busy()) {
        ++stats.ignored_busy;
        return;
    }
    if (!wel_) {
        ++stats.ignored_without_wel;
        return;
    }
    wel_ = false;
    if (block_protect_bits() != 0) {
        ++stats.ignored_protected;
        return;
    }
    erase_range(0, kFlashSize);
    busy_polls_ = bulk_busy_polls_;
    ++stats.bulk_erases;
}

}  // namespace cvsim
