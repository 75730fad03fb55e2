// The board behind the registers: ROM controller and flash chip driven by
// the flash primitives' algorithms, hardware semaphores, counter and virtual clock,
// processor cores, sensor, indexed window, chip registers.
#include <gtest/gtest.h>

#include "rig.h"
#include "sim_client.h"
#include "sim_digest.h"

namespace {

using simtest::Client;

class BoardTest : public ::testing::Test {
protected:
    // Each test gets a fresh default rig, a client on device 0 and the rig's board 0. rig is
    // declared first, so it is built before client and board use it.
    BoardTest() : rig(cvsim::make_default_rig()), client(*rig, 0), board(rig->board(0)) {}
    std::unique_ptr<cvsim::Rig> rig;
    Client client;
    cvsim::Board& board;
};

// ---- ROM controller and flash chip -------------------------------------------

TEST_F(BoardTest, ReadStatusThroughTheController) {
    std::uint32_t status = 0;
    ASSERT_EQ(client.read_flash_status(&status), 0);
    EXPECT_EQ(status, 0x08u) << "sectors 62 and 63 protected at start";
    // After the read the lock is free again, while owner_tag keeps the value last written to it.
    EXPECT_FALSE(board.flash_lock.held());
    EXPECT_EQ(board.flash_lock.owner_tag, 0x06A106A1u);
}

TEST_F(BoardTest, UnprotectEraseWriteReprotect) {
    ASSERT_EQ(client.unprotect_flash(), 0);
    EXPECT_EQ(board.flash().block_protect_bits(), 0);
    EXPECT_TRUE(board.flash().write_enabled()) << "unprotect ends with a write enable";
    ASSERT_EQ(client.erase_sector(0x3E8000), 0);
    // A sector spans 0x10000 bytes, so erasing at 0x3E8000 clears 0x3E0000 up to 0x3F0000, checked
    // every 0x1000 bytes, while both neighbours keep their data.
    for (std::uint32_t a = 0x3E0000; a < 0x3F0000; a += 0x1000) ASSERT_EQ(client.flash(a), 0xFFFFFFFFu) << a;
    EXPECT_NE(client.flash(0x3D0000), 0xFFFFFFFFu) << "sector 61 untouched";
    EXPECT_NE(client.flash(0x3F0000), 0xFFFFFFFFu) << "sector 63 untouched";
    // The word write is made while holding the flash lock, and the lock is freed before the value
    // is read back.
    ASSERT_EQ(client.lock_flash(), 0);
    EXPECT_EQ(client.write_flash_word(0x3E8000, 0x12345678), 0);
    client.unlock_flash();
    EXPECT_EQ(client.flash(0x3E8000), 0x12345678u);
    // The erase and the word write cleared the latch: status 0x00 | 8.
    ASSERT_EQ(client.reprotect_flash(), 0);
    EXPECT_EQ(board.flash().status() & 0x1C, 0x08);
    EXPECT_FALSE(board.flash().write_enabled());
    const std::uint32_t before = client.flash(0x3E8004);
    client.write_flash_word(0x3E8004, 0);
    EXPECT_EQ(client.flash(0x3E8004), before) << "protected again";
}

TEST_F(BoardTest, ReprotectWritesStatusOr8WhenTheLatchIsSet) {
    // Edge case: a status byte of 0x02 is written back as 0x0A.
    ASSERT_EQ(client.unprotect_flash(), 0);
    std::uint32_t status = 0;
    ASSERT_EQ(client.read_flash_status(&status), 0);
    EXPECT_EQ(status, 0x02u);
    // Tracing records every request, so the byte that reprotect wrote can be found afterwards.
    rig->set_trace(true);
    ASSERT_EQ(client.reprotect_flash(), 0);
    // The loop keeps the last traced command-2 request to 0x0931000C. 0xFFFFFFFF remains if none
    // is traced, so the check fails instead of passing on a default value.
    std::uint32_t written = 0xFFFFFFFF;
    for (const cvsim::TraceEntry& e : rig->trace())
        if (e.command == 2 && e.address == 0x0931000C) written = e.value_in;
    EXPECT_EQ(written, 0x0Au);
    // The written 0x0A leaves a stored status of 0x08: the 0x02 bit is not kept.
    EXPECT_EQ(board.flash().status(), 0x08);
}

TEST_F(BoardTest, SectorEraseOfAProtectedSectorIsIgnored) {
    // 0x3E8000 lies in sector 62, which is protected from the start, so the chip counts the erase
    // as ignored and the word stays.
    const std::uint32_t before = client.flash(0x3E8000);
    ASSERT_EQ(client.erase_sector(0x3E8000), 0) << "the controller completes, the chip ignores it";
    EXPECT_EQ(client.flash(0x3E8000), before);
    EXPECT_EQ(board.flash().stats.ignored_protected, 1u);
}

TEST_F(BoardTest, BulkEraseNeedsUnprotect) {
    ASSERT_EQ(client.erase_flash(), 0);
    EXPECT_NE(client.flash(0), 0xFFFFFFFFu) << "ignored while a protection bit is set";
    ASSERT_EQ(client.unprotect_flash(), 0);
    ASSERT_EQ(client.erase_flash(), 0);
    // Every 64 KiB sector start reads erased after the unprotected bulk erase.
    for (std::uint32_t a = 0; a < cvsim::kFlashSize; a += 0x10000) ASSERT_EQ(client.flash(a), 0xFFFFFFFFu);
}

TEST_F(BoardTest, EraseNeedsAWriteEnableFirst) {
    ASSERT_EQ(client.unprotect_flash(), 0);
    // Register 0x09310010 holds the address byte count: 0 for the one-byte instruction, then 3
    // before the erase at 0x10000.
    client.wr(0x09310010, 0);
    client.wr(0x09310004, 0x04);  // write disable
    client.wr(0x09310008, 0x10000);
    client.wr(0x09310010, 3);
    client.wr(0x09310004, 0xD8);  // no write enable before it
    EXPECT_NE(client.flash(0x10000), 0xFFFFFFFFu);
    EXPECT_EQ(board.flash().stats.ignored_without_wel, 1u);
}

TEST_F(BoardTest, SectorEraseNeedsThreeAddressBytes) {
    ASSERT_EQ(client.unprotect_flash(), 0);
    // Unlike the test above, here the controller itself drops the erase and counts it in
    // rom.ignored, because no address bytes were set.
    client.wr(0x09310010, 0);
    client.wr(0x09310004, 0x06);
    client.wr(0x09310008, 0x10000);
    client.wr(0x09310004, 0xD8);  // address byte count still 0
    EXPECT_NE(client.flash(0x10000), 0xFFFFFFFFu);
    EXPECT_EQ(board.rom.ignored, 1u);
}

TEST_F(BoardTest, BusyBitCountsPollsAfterErase) {
    ASSERT_EQ(client.unprotect_flash(), 0);
    client.wr(0x09310010, 0);
    client.wr(0x09310004, 0x06);
    client.wr(0x09310008, 0x20000);
    client.wr(0x09310010, 3);
    client.wr(0x09310004, 0xD8);
    EXPECT_EQ(client.rd(0x09300004) & 2, 2u) << "controller done at once";
    // Each status read is an instruction with no address bytes. Bit 0 of 0x09310018 is busy: three
    // reads see it set before the fourth sees it clear.
    client.wr(0x09310010, 0);
    int busy_polls = 0;
    for (;;) {
        client.wr(0x09310004, 0x05);
        if (!(client.rd(0x09310018) & 1)) break;
        ++busy_polls;
    }
    EXPECT_EQ(busy_polls, 3) << "sector_erase_busy_polls of the default rig";
}

TEST_F(BoardTest, UnknownInstructionIsIgnored) {
    // The controller drops an instruction it does not handle but still reports done.
    client.wr(0x09310004, 0x9F);
    EXPECT_EQ(board.rom.ignored, 1u);
    EXPECT_EQ(client.rd(0x09300004) & 2, 2u);
}

TEST_F(BoardTest, FlowsThatDoNotHoldTheLockAreCounted) {
    // Only reads made outside lock_flash and unlock_flash add to reads_without_lock, while
    // word_reads counts both kinds.
    client.flash(0);
    EXPECT_EQ(board.flash_stats.reads_without_lock, 1u);
    client.lock_flash();
    client.flash(0);
    client.unlock_flash();
    EXPECT_EQ(board.flash_stats.reads_without_lock, 1u);
    EXPECT_EQ(board.flash_stats.word_reads, 2u);
}

TEST_F(BoardTest, WritesWhileCoresRunAreCounted) {
    // take_offline halts the cores, and after that a write no longer adds to the running-cores
    // count.
    client.write_flash_word(0x100000, 0);
    EXPECT_EQ(board.flash_stats.writes_while_cores_running, 1u);
    client.take_offline();
    client.write_flash_word(0x100004, 0);
    EXPECT_EQ(board.flash_stats.writes_while_cores_running, 1u);
}

// ---- semaphores ------------------------------------------------------------------

TEST_F(BoardTest, FlashLockGrantHoldRelease) {
    // Reading 0x0611C010 acquires the lock, giving 1 when granted and 0 while held; reading
    // 0x0611C014 releases it. Three acquire reads here give two grants, and the second of the two
    // later releases finds the lock already free.
    EXPECT_EQ(client.rd(0x0611C010), 1u);
    EXPECT_TRUE(board.flash_lock.held_by_host);
    EXPECT_EQ(client.rd(0x0611C010), 0u) << "0 while held";
    client.rd(0x0611C014);
    EXPECT_FALSE(board.flash_lock.held());
    EXPECT_EQ(client.rd(0x0611C010), 1u);
    EXPECT_EQ(board.flash_lock.acquire_reads, 3u);
    EXPECT_EQ(board.flash_lock.grants, 2u);
    EXPECT_EQ(board.flash_lock.release_reads, 1u);
    client.rd(0x0611C014);
    client.rd(0x0611C014);
    EXPECT_EQ(board.flash_lock.releases_while_free, 1u);
}

TEST_F(BoardTest, LockHeldByAnotherAgentForNReads) {
    // hold_by_other(5) makes the next five acquire reads fail, and the read after them is granted.
    board.flash_lock.hold_by_other(5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(client.rd(0x0611C010), 0u) << i;
    client.rd(0x0611C014);  // our release does not end another agent's hold... (it is over already)
    EXPECT_EQ(client.rd(0x0611C010), 1u);
    client.unlock_flash();
    // With two reads of the three-read hold left, a release read from the host must not clear it.
    board.flash_lock.hold_by_other(3);
    client.rd(0x0611C010);
    client.rd(0x0611C014);
    EXPECT_TRUE(board.flash_lock.held_by_other()) << "our release leaves another agent's hold alone";
}

TEST_F(BoardTest, LockNeverGrantedGivesUpAfter200001Reads) {
    // When the lock is never granted, lock_flash gives up after 200001 acquire reads, returns -1
    // and writes no owner tag.
    board.flash_lock.hold_by_other(cvsim::kForever);
    EXPECT_EQ(client.lock_flash(), -1);
    EXPECT_EQ(board.flash_lock.acquire_reads, 200001u);
    EXPECT_EQ(board.flash_lock.owner_writes, 0u);
    EXPECT_TRUE(board.flash_lock.held());
}

TEST_F(BoardTest, LockLeftBehindIsClearedByARelease) {
    board.flash_lock.held_by_host = true;  // an earlier process died holding it
    // With a limit of 10 reads, lock_flash gives up while the stale hold lasts. A single unlock
    // clears the hold, so the next try succeeds.
    EXPECT_EQ(client.lock_flash(10), -1);
    client.unlock_flash();
    EXPECT_EQ(client.lock_flash(10), 0);
}

TEST_F(BoardTest, GrantValueOtherThanOne) {
    // An acquire read returns whatever grant_value is set to, here 2.
    board.flash_lock.grant_value = 2;
    EXPECT_EQ(client.rd(0x0611C010), 2u);
}

TEST_F(BoardTest, SensorLockIsSeparate) {
    // The sensor lock at 0x0611C020, released at 0x0611C024, is granted and held apart from the
    // flash lock. The owner tag written to 0x08202104 is recorded on the sensor lock.
    EXPECT_EQ(client.rd(0x0611C020), 1u);
    EXPECT_EQ(client.rd(0x0611C010), 1u) << "flash lock independent of the sensor lock";
    EXPECT_EQ(client.rd(0x0611C020), 0u);
    client.wr(0x08202104, 0x48414C00);
    EXPECT_EQ(board.sensor_lock.owner_tag, 0x48414C00u);
    client.rd(0x0611C024);
    EXPECT_FALSE(board.sensor_lock.held());
    EXPECT_TRUE(board.flash_lock.held());
}

TEST_F(BoardTest, LocksArePerBoardButSharedByItsPorts) {
    // Devices 1 and 2 reach the same board, so the second acquire fails, while device 0's board
    // still grants.
    Client twin0(*rig, 1), twin1(*rig, 2);
    EXPECT_EQ(twin0.rd(0x0611C010), 1u);
    EXPECT_EQ(twin1.rd(0x0611C010), 0u) << "same board";
    EXPECT_EQ(client.rd(0x0611C010), 1u) << "another board";
}

// ---- counter and virtual clock ------------------------------------------------

TEST_F(BoardTest, CounterFollowsTheVirtualClockAtTheCoreClock) {
    // Reads add no ticks of their own here, so the difference is exactly the clock rate times the
    // elapsed time. Device 1's board counts at 400 MHz, 800,000,000 ticks over 2 s.
    board.set_counter_read_ticks(0);
    const std::uint32_t first = client.rd(0x08800220);
    rig->advance_ms(2000);
    const std::uint32_t second = client.rd(0x08800220);
    EXPECT_EQ(second - first, 1000000000u) << "500 MHz for 2 s";
    Client twin(*rig, 1);
    const std::uint32_t t1 = twin.rd(0x08800220);
    rig->advance_ms(2000);
    EXPECT_EQ((twin.rd(0x08800220) - t1) / 2000000u, 400u);
}

// The board report's measurement: read, wait 2000 ms, read; count with the
// report's wrap formula; MHz = count / 2,000,000.
static std::uint32_t measured_mhz(Client& client, cvsim::Rig& rig) {
    const std::uint32_t first = client.rd(0x08800220);
    rig.advance_ms(2000);
    const std::uint32_t second = client.rd(0x08800220);
    // Example: a first reading 255 below 0xFFFFFFFF and a second of 250,000,000 give 255 +
    // 250,000,000 = 250,000,255, and dividing by 2,000,000 gives 125.
    const std::uint32_t count = second > first ? second - first : (0xFFFFFFFFu - first) + second;
    return count / 2000000u;
}

TEST_F(BoardTest, ReportedClockIsStableAcrossCounterWraps) {
    // 500 MHz wraps the 32-bit counter every 8.6 s of virtual time; each
    // read's own few ticks keep the wrap formula's off-by-one invisible.
    for (int report = 0; report < 40; ++report) ASSERT_EQ(measured_mhz(client, *rig), 500u) << report;
}

TEST_F(BoardTest, CounterWrapsAt32Bits) {
    board.set_counter_read_ticks(0);
    board.set_core_hz(125000000);
    // The counter starts 256 below the wrap. 125 MHz over 2 s adds 250,000,000 ticks, so the
    // counter wraps and then reads 250,000,000 − 256.
    board.set_counter_start(0xFFFFFFFFu - 255);
    const std::uint32_t first = client.rd(0x08800220);
    EXPECT_EQ(first, 0xFFFFFFFFu - 255);
    rig->advance_ms(2000);
    EXPECT_EQ(client.rd(0x08800220), 250000000u - 256u);
}

TEST_F(BoardTest, ScriptedCounterReadings) {
    // Edge case: 255 below 0xFFFFFFFF, then 250,000,000: 125 MHz.
    board.script_counter({0xFFFFFFFFu - 255, 250000000u});
    EXPECT_EQ(measured_mhz(client, *rig), 125u);
    EXPECT_EQ(measured_mhz(client, *rig), 500u) << "then the clock again";
}

TEST_F(BoardTest, CounterOverLongVirtualTimes) {
    board.set_counter_read_ticks(0);
    // 10,000 advances of 2000 ms make 20,000 s. At 500 MHz that is 10^13 ticks, and the 32-bit
    // register shows only the low 32 bits.
    for (int i = 0; i < 10000; ++i) rig->advance_ms(2000);  // 5.5 hours
    const std::uint64_t ticks = 500000000ull * 20000;
    EXPECT_EQ(client.rd(0x08800220), std::uint32_t(ticks));
}

// ---- cores --------------------------------------------------------------------------

TEST_F(BoardTest, CoresHaltAndRestart) {
    // take_offline and bring_online act on every core of device 0's board only, and each core
    // counts one halt and one restart.
    EXPECT_TRUE(board.all_cores_online());
    client.take_offline();
    for (int c = 0; c < 4; ++c) EXPECT_FALSE(board.core_online(c)) << c;
    EXPECT_FALSE(board.any_core_online());
    EXPECT_TRUE(rig->board(1).all_cores_online()) << "other board";
    client.bring_online();
    EXPECT_TRUE(board.all_cores_online());
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(board.core(c).halts, 1u);
        EXPECT_EQ(board.core(c).restarts, 1u);
        EXPECT_EQ(board.peek_register(cvsim::reg::core_control(c)), 1u) << "the value read is written back";
    }
    // 0x0720003C controls core 1 alone: writing 0 leaves it running, writing 1 halts it, and core
    // 2 keeps running.
    client.wr(0x0720003C, 0);  // not 1: no halt
    EXPECT_TRUE(board.core_online(1));
    client.wr(0x0720003C, 1);
    EXPECT_FALSE(board.core_online(1));
    EXPECT_TRUE(board.core_online(2));
}

// ---- sensor ------------------------------------------------------------------------

TEST_F(BoardTest, SensorReadLikeTheTemperatureMonitor) {
    board.set_temperature(72);
    // These are the monitor's steps in order: take the sensor lock, write its owner tag, set
    // device address 0x48, start the transfer with 7, poll until bit 4 of 0x09B00028 clears, read
    // the data and release the lock.
    ASSERT_EQ(client.rd(0x0611C020), 1u);
    client.wr(0x08202104, 0x48414C00);
    client.wr(0x09B00080, 0x48);
    client.wr(0x09B00010, 7);
    int busy_reads = 0;
    while (client.rd(0x09B00028) & 4) ++busy_reads;
    EXPECT_EQ(busy_reads, 2) << "i2c_busy_reads of the default rig";
    EXPECT_EQ(client.rd(0x09B00088), 72u);
    client.rd(0x0611C024);
    EXPECT_EQ(board.sensor.transfers, 1u);
    EXPECT_EQ(board.sensor.transfers_without_lock, 0u);
    // The status word carries the temperature in its upper 16 bits and 2 below: 72 gives
    // 0x00480002.
    client.wr(0x082023B4, (72u << 16) | 2);
    EXPECT_EQ(board.temperature_status(), (72u << 16) | 2);
    EXPECT_EQ(board.temperature_status_writes, 1u);
}

TEST_F(BoardTest, SensorNegativeTemperatureAndWrongAddress) {
    board.set_temperature(-5);
    // busy_reads = 0 makes the transfer finish at once, so the data can be read straight away. -5
    // reads back as its 32-bit two's complement, 0xFFFFFFFB. No lock is taken, so the transfer
    // counts as one without it.
    board.sensor.busy_reads = 0;
    client.wr(0x09B00080, 0x48);
    client.wr(0x09B00010, 7);
    EXPECT_EQ(client.rd(0x09B00088), 0xFFFFFFFBu);
    EXPECT_EQ(board.sensor.transfers_without_lock, 1u);
    client.wr(0x09B00080, 0x49);
    client.wr(0x09B00010, 7);
    EXPECT_EQ(client.rd(0x09B00088), 0xFFFFFFFFu) << "no device answers at 0x49";
}

TEST_F(BoardTest, SensorDataOnlyAfterTheTransferCompletes) {
    // With the default two busy reads, data read before they pass is still 0. After two status
    // polls, the third poll shows the busy bit clear and the data appears.
    board.set_temperature(40);
    client.wr(0x09B00080, 0x48);
    client.wr(0x09B00010, 7);
    EXPECT_EQ(client.rd(0x09B00088), 0u) << "read while busy: no new data yet";
    client.rd(0x09B00028);
    client.rd(0x09B00028);
    EXPECT_EQ(client.rd(0x09B00028) & 4, 0u);
    EXPECT_EQ(client.rd(0x09B00088), 40u);
}

// ---- chip registers ----------------------------------------------------------------

TEST_F(BoardTest, ChipRegistersOfTheDefaultRig) {
    // These are the default rig's values for device 0; device 2's board reports different ones for
    // some of the same registers.
    EXPECT_EQ(client.rd(0x06100008), 3u);
    EXPECT_EQ(client.rd(0x09300024) & 0xF, 0u);
    EXPECT_EQ(client.rd(0x06200000) & 0x10, 0x10u);
    EXPECT_EQ(client.rd(0x07D00000) & 1, 1u);
    EXPECT_EQ(client.rd(0x0760004C) & 8, 0u);
    EXPECT_EQ(client.rd(0x0750004C) & 8, 0u);
    EXPECT_EQ(client.rd(0x08202150), 3u);
    EXPECT_EQ(client.rd(0x08202154), 4u);
    EXPECT_EQ(client.rd(0x08202158), 120u);
    Client twin(*rig, 2);
    EXPECT_EQ(twin.rd(0x06100008), 2u);
    EXPECT_EQ(twin.rd(0x09300024), 4u);
    EXPECT_EQ(twin.rd(0x08202154), 2u);
}

TEST_F(BoardTest, IndexedWindow) {
    // Writing an index to 0x06700060 selects what 0x06700064 reads. Entries 0 to 15 start at 0xA0
    // plus the index, set_window overrides one entry, and index 99 reads 0.
    for (std::uint32_t i = 0; i < 16; ++i) {
        client.wr(0x06700060, i);
        EXPECT_EQ(client.rd(0x06700064), 0xA0 + i);
    }
    board.set_window(5, 0x1234);
    client.wr(0x06700060, 5);
    EXPECT_EQ(client.rd(0x06700064), 0x1234u);
    client.wr(0x06700060, 99);
    EXPECT_EQ(client.rd(0x06700064), 0u);
}

TEST_F(BoardTest, ReadOnlyRegistersIgnoreWrites) {
    // Writes to the counter, the controller status and the acquire register are dropped: the
    // status still reads done, and writing 0x0611C010 does not take the lock.
    client.wr(0x08800220, 5);
    client.wr(0x09300004, 0);
    EXPECT_EQ(client.rd(0x09300004) & 2, 2u);
    client.wr(0x0611C010, 0);
    EXPECT_FALSE(board.flash_lock.held());
}

TEST_F(BoardTest, PokeAndPeekDoNotCount) {
    // poke_register and peek_register bypass request handling. Peeking the acquire register
    // neither grants the lock nor counts a read, and the rig records no requests.
    board.poke_register(0x06100008, 5);
    EXPECT_EQ(board.peek_register(0x06100008), 5u);
    EXPECT_EQ(board.peek_register(0x0611C010), 0u);
    EXPECT_EQ(board.flash_lock.acquire_reads, 0u);
    EXPECT_EQ(rig->request_count(), 0u);
}

}  // namespace
