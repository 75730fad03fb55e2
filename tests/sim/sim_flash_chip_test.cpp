// The flash chip model on its own: NOR semantics, block protection, the
// write-enable latch and the busy time after an erase.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "sim_flash_chip.h"

namespace {

using cvsim::FlashChip;

// Fixture in which the chip works directly on the `memory` array, so a test can read or change raw
// bytes behind the chip's back and see what the chip really did.
class FlashChipTest : public ::testing::Test {
protected:
    // `memory` is declared before `chip`, so it is built first and the chip gets a live pointer.
    // Filling with 0xFF makes the whole part start erased, which is what NOR programming needs to
    // store a value exactly.
    FlashChipTest() : memory(std::make_unique<std::uint8_t[]>(cvsim::kFlashSize)), chip(memory.get()) {
        std::memset(memory.get(), 0xFF, cvsim::kFlashSize);
        // Busy lengths in status polls: 3 after a sector erase and 5 after a bulk erase, as
        // BusyForTheConfiguredNumberOfPollsAfterErase counts them.
        chip.set_erase_busy_polls(3, 5);
        // No busy time after a status write, so set_bp leaves the chip idle and the next command
        // of a test is not ignored.
        chip.set_status_write_busy_polls(0);
    }
    // The block-protect value sits in status bits 2 to 4, hence the shift: BP 2 becomes 0x08,
    // which Bit3ProtectsSectors62And63 checks under mask 0x1C. Write enable comes first because a
    // status write without the latch is ignored.
    void set_bp(std::uint8_t bp) {
        chip.write_enable();
        chip.write_status(std::uint8_t(bp << 2));
    }
    std::unique_ptr<std::uint8_t[]> memory;
    FlashChip chip;
};

// A program stores old AND new, and a conflict is counted whenever the request needs a bit that is
// already 0.
TEST_F(FlashChipTest, ProgrammingOnlyClearsBits) {
    EXPECT_EQ(chip.program_word(0x100, 0x12345678), FlashChip::ProgramResult::kProgrammed);
    EXPECT_EQ(chip.read_word(0x100), 0x12345678u);
    EXPECT_EQ(chip.stats.nor_conflicts, 0u);
    chip.program_word(0x100, 0x12340078);  // only clears bits: no conflict
    EXPECT_EQ(chip.read_word(0x100), 0x12340078u);
    EXPECT_EQ(chip.stats.nor_conflicts, 0u);
    chip.program_word(0x100, 0xFFFFFFFF);  // cannot set bits back
    EXPECT_EQ(chip.read_word(0x100), 0x12340078u);
    chip.program_word(0x100, 0x87654321);  // unerased flash: the result is the AND
    EXPECT_EQ(chip.read_word(0x100), 0x12340078u & 0x87654321u);
    // Two conflicts: the 0xFFFFFFFF write and the 0x87654321 write each asked for bits that had
    // been cleared; the 0x12340078 write did not.
    EXPECT_EQ(chip.stats.nor_conflicts, 2u);
    // Little-endian bytes in the array: 0x12340078 & 0x87654321 = 0x02240020.
    EXPECT_EQ(memory[0x100], 0x20);
    EXPECT_EQ(memory[0x103], 0x02);
}

// 0x203 lies in the word at 0x200, so all of 0x200 to 0x202 read back the whole word.
TEST_F(FlashChipTest, WordAccessRoundsDownToTheContainingWord) {
    chip.program_word(0x203, 0xA1B2C3D4);
    EXPECT_EQ(chip.read_word(0x200), 0xA1B2C3D4u);
    EXPECT_EQ(chip.read_word(0x201), 0xA1B2C3D4u);
    EXPECT_EQ(chip.read_word(0x202), 0xA1B2C3D4u);
}

// The word program succeeds without write enable, which lets the test dirty the sector before the
// erase that does need the latch.
TEST_F(FlashChipTest, SectorEraseNeedsWriteEnableAndClearsTheLatch) {
    chip.program_word(0x20000, 0);
    chip.sector_erase(0x20000);
    EXPECT_EQ(chip.read_word(0x20000), 0u) << "erase without write enable must be ignored";
    EXPECT_EQ(chip.stats.ignored_without_wel, 1u);
    chip.write_enable();
    EXPECT_TRUE(chip.write_enabled());
    // Status bit 1 mirrors the write-enable latch.
    EXPECT_EQ(chip.status() & 2, 2);
    // With 64 KiB sectors, 0x2ABCD falls in 0x20000 to 0x2FFFF, the sector holding 0x20000.
    chip.sector_erase(0x2ABCD);  // any address inside the sector
    EXPECT_FALSE(chip.write_enabled());
    EXPECT_EQ(chip.read_word(0x20000), 0xFFFFFFFFu);
    EXPECT_EQ(chip.stats.sector_erases, 1u);
}

// The four words sit just below, at the start of, at the end of and just above sector 2, so the
// erase is checked at both edges.
TEST_F(FlashChipTest, SectorEraseErasesExactlyOneSector) {
    for (std::uint32_t a : {0x1FFFCu, 0x20000u, 0x2FFFCu, 0x30000u}) chip.program_word(a, 0);
    chip.write_enable();
    chip.sector_erase(0x28000);
    while (chip.busy()) chip.read_status_poll();
    EXPECT_EQ(chip.read_word(0x1FFFC), 0u);
    EXPECT_EQ(chip.read_word(0x20000), 0xFFFFFFFFu);
    EXPECT_EQ(chip.read_word(0x2FFFC), 0xFFFFFFFFu);
    EXPECT_EQ(chip.read_word(0x30000), 0u);
}

// Status bit 0 is busy; each poll uses up one unit of the busy count, so the fourth poll after a
// 3-poll erase reads idle.
TEST_F(FlashChipTest, BusyForTheConfiguredNumberOfPollsAfterErase) {
    chip.write_enable();
    chip.sector_erase(0);
    EXPECT_TRUE(chip.busy());
    EXPECT_EQ(chip.read_status_poll() & 1, 1);
    EXPECT_EQ(chip.read_status_poll() & 1, 1);
    EXPECT_EQ(chip.read_status_poll() & 1, 1);
    EXPECT_EQ(chip.read_status_poll() & 1, 0);
    EXPECT_FALSE(chip.busy());
    chip.write_enable();
    chip.bulk_erase();
    int polls = 0;
    while (chip.read_status_poll() & 1) ++polls;
    EXPECT_EQ(polls, 5);
}

// While the erase is busy, write enable and the word program are both refused and each refusal
// counts in ignored_busy.
TEST_F(FlashChipTest, BusyChipIgnoresEverythingButReadStatus) {
    chip.program_word(0x40000, 0);
    chip.write_enable();
    chip.sector_erase(0x10000);
    ASSERT_TRUE(chip.busy());
    chip.write_enable();
    EXPECT_FALSE(chip.write_enabled());
    EXPECT_EQ(chip.program_word(0x40004, 0), FlashChip::ProgramResult::kBusy);
    EXPECT_EQ(chip.read_word(0x40004), 0xFFFFFFFFu);
    EXPECT_GE(chip.stats.ignored_busy, 2u);
}

// Stuck busy overrides the poll countdown; with no erase pending the chip reads idle as soon as it
// is cleared.
TEST_F(FlashChipTest, StuckBusyNeverClears) {
    chip.set_stuck_busy(true);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(chip.read_status_poll() & 1, 1);
    chip.write_enable();
    EXPECT_FALSE(chip.write_enabled());
    chip.set_stuck_busy(false);
    EXPECT_EQ(chip.read_status_poll() & 1, 0);
}

// BP 1 to 7 protect the top 1, 2, 4, 8, 16, 32 and 64 sectors, so the first protected sector is 64
// - 2^(BP-1); BP 0 gives 64, meaning none.
TEST_F(FlashChipTest, ProtectionTableOfA64SectorPart) {
    const unsigned expected_first[8] = {64, 63, 62, 60, 56, 48, 32, 0};
    for (std::uint8_t bp = 0; bp < 8; ++bp) {
        set_bp(bp);
        EXPECT_EQ(chip.first_protected_sector(), expected_first[bp]) << "BP " << int(bp);
        for (unsigned s = 0; s < 64; ++s) EXPECT_EQ(chip.sector_protected(s), s >= expected_first[bp]);
    }
}

// BP 2 protects sectors 62 and 63, from 0x3E0000 up; 0x3D0000 is in sector 61 and still programs.
TEST_F(FlashChipTest, Bit3ProtectsSectors62And63) {
    set_bp(2);  // status 0x08
    EXPECT_EQ(chip.status() & 0x1C, 0x08);
    chip.program_word(0x3D0000, 0x11111111);
    EXPECT_EQ(chip.program_word(0x3E8000, 0), FlashChip::ProgramResult::kProtected);
    EXPECT_EQ(chip.program_word(0x3F0000, 0), FlashChip::ProgramResult::kProtected);
    EXPECT_EQ(chip.read_word(0x3E8000), 0xFFFFFFFFu);
    EXPECT_EQ(chip.read_word(0x3D0000), 0x11111111u);
    // Erase of a protected sector is ignored (and clears the latch).
    memory[0x3E0000] = 0;
    // The raw byte was zeroed through the array, not the chip, so finding it still 0 shows the
    // erase never ran.
    chip.write_enable();
    chip.sector_erase(0x3E8000);
    EXPECT_EQ(memory[0x3E0000], 0);
    EXPECT_FALSE(chip.write_enabled());
    // Three refusals: the two protected programs and the protected erase.
    EXPECT_EQ(chip.stats.ignored_protected, 3u);
    // Unprotected sectors still erase.
    chip.write_enable();
    chip.sector_erase(0x3D0000);
    EXPECT_EQ(chip.read_word(0x3D0000), 0xFFFFFFFFu);
}

// Bulk erase is refused for every non-zero BP, even BP 1, which guards only sector 63.
TEST_F(FlashChipTest, BulkEraseIgnoredWhileAnyProtectionBitIsSet) {
    for (std::uint8_t bp = 1; bp < 8; ++bp) {
        chip.clear_busy();
        set_bp(bp);
        memory[0] = 0;
        chip.write_enable();
        chip.bulk_erase();
        EXPECT_EQ(memory[0], 0) << "BP " << int(bp);
    }
    set_bp(0);
    chip.write_enable();
    chip.bulk_erase();
    EXPECT_EQ(memory[0], 0xFF);
    EXPECT_EQ(memory[cvsim::kFlashSize - 1], 0xFF);
}

TEST_F(FlashChipTest, StatusWriteNeedsWriteEnableAndKeepsBits0And1) {
    chip.write_status(0x08);
    EXPECT_EQ(chip.status(), 0x00) << "status write without write enable is ignored";
    chip.write_enable();
    chip.write_status(0x8F);  // bits 0 and 1 are not writable
    EXPECT_EQ(chip.status(), 0x8C);
    EXPECT_FALSE(chip.write_enabled());
    // 0x8F with bits 0 and 1 kept gives 0x8C, and (0x8C >> 2) & 7 = 3.
    EXPECT_EQ(chip.block_protect_bits(), 3);
    chip.write_enable();
    chip.write_disable();
    EXPECT_FALSE(chip.write_enabled());
}

// With a busy length of 2, the status write reads busy for two polls and idle on the third.
TEST_F(FlashChipTest, StatusWriteCanBeBusyForAWhile) {
    chip.set_status_write_busy_polls(2);
    chip.write_enable();
    chip.write_status(0);
    EXPECT_EQ(chip.read_status_poll() & 1, 1);
    EXPECT_EQ(chip.read_status_poll() & 1, 1);
    EXPECT_EQ(chip.read_status_poll() & 1, 0);
}

// A word program clears the latch even though it did not need the latch to run.
TEST_F(FlashChipTest, DriverWordWriteClearsTheLatch) {
    chip.write_enable();
    chip.program_word(0, 0);
    EXPECT_FALSE(chip.write_enabled());
}

}  // namespace
