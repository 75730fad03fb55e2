// Every fault kind of the plan, injected the way the flow tests will.
#include <gtest/gtest.h>

#include "rig.h"
#include "sim_client.h"

namespace {

using simtest::Client;

class FaultTest : public ::testing::Test {
protected:
    // rig is declared before client and board, so it is built first and both can point into it.
    FaultTest() : rig(cvsim::make_default_rig()), client(*rig, 0), board(rig->board(0)) {}
    std::unique_ptr<cvsim::Rig> rig;
    Client client;
    cvsim::Board& board;
};

TEST_F(FaultTest, NothingArmedByDefault) {
    EXPECT_FALSE(rig->armed());
    // With nothing armed even a plain read goes through.
    EXPECT_EQ(client.request(1, 0x06100008).result, 0u);
}

TEST_F(FaultTest, TransportFailureAtTheNthRequest) {
    cvsim::FaultPlan plan;
    plan.fail_request_at(3);
    rig->arm(plan);
    EXPECT_EQ(client.request(1, 0).result, 0u);
    EXPECT_EQ(client.request(1, 0).result, 0u);
    // Only the third request fails; the next one goes through again, and all four are counted
    // since arming.
    EXPECT_EQ(client.request(1, 0).result, 31u);
    EXPECT_EQ(client.request(1, 0).result, 0u);
    EXPECT_EQ(rig->requests_since_arm(), 4u);
}

TEST_F(FaultTest, TransportFailureFromTheNthRequestOn) {
    cvsim::FaultPlan plan;
    // kForever keeps the failure on every later request of any command until disarm.
    plan.fail_request_at(2, cvsim::kForever, 1167);  // ERROR_DEVICE_NOT_CONNECTED
    rig->arm(plan);
    EXPECT_EQ(client.request(1, 0).result, 0u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(client.request(50, 0).result, 1167u);
    rig->disarm();
    EXPECT_EQ(client.request(1, 0).result, 0u);
}

TEST_F(FaultTest, FailedTransportLeavesTheReplyAndTheBoardAlone) {
    cvsim::FaultPlan plan;
    plan.fail_transport(2);
    rig->arm(plan);
    simtest::Block in{};
    simtest::fill_block(in.data(), cv::kLongBlockSize, 2, 0x0BAD0000, 4, 99);
    const simtest::Block sent = in;
    // The block is both request and reply; a failed transport leaves it byte for byte as sent.
    EXPECT_EQ(rig->transact(0, in.data(), in.data(), cv::kLongBlockSize), 31u);
    EXPECT_EQ(in, sent);
    rig->disarm();
    EXPECT_EQ(client.rd(0x0BAD0000), 0u) << "the write never happened";
}

TEST_F(FaultTest, TransportFailureForACommandAndAddressRange) {
    cvsim::FaultPlan plan;
    // Matches command 50 inside the range only. The first 2 matches are skipped and the next 3
    // fail, so 0x3E8008, 0x3E83FC and 0x3E8010 fail. seen counts the 6 matching requests; 0x3E8400
    // and the other command are not counted.
    cvsim::RequestRule& rule = plan.fail_transport(50, 0x3E8000, 0x3E83FF);
    rule.skip = 2;
    rule.times = 3;
    rig->arm(plan);
    EXPECT_EQ(client.request(50, 0x3E7FFC).result, 0u);
    EXPECT_EQ(client.request(1, 0x3E8000).result, 0u) << "other command";
    EXPECT_EQ(client.request(50, 0x3E8000).result, 0u) << "skipped";
    EXPECT_EQ(client.request(50, 0x3E8004).result, 0u) << "skipped";
    EXPECT_EQ(client.request(50, 0x3E8008).result, 31u);
    EXPECT_EQ(client.request(50, 0x3E83FC).result, 31u);
    EXPECT_EQ(client.request(50, 0x3E8400).result, 0u) << "outside the range";
    EXPECT_EQ(client.request(50, 0x3E8010).result, 31u);
    EXPECT_EQ(client.request(50, 0x3E8014).result, 0u) << "three times only";
    EXPECT_EQ(rig->plan().transport_failures[0].hits, 3u);
    EXPECT_EQ(rig->plan().transport_failures[0].seen, 6u);
}

TEST_F(FaultTest, TransportFailureForOneDevice) {
    cvsim::FaultPlan plan;
    // kAnyCommand with device 2 fails only that port, although devices 1 and 2 both reach board 1.
    plan.fail_transport(cvsim::kAnyCommand).device = 2;
    rig->arm(plan);
    EXPECT_EQ(Client(*rig, 1).request(21).result, 0u);
    EXPECT_EQ(Client(*rig, 2).request(21).result, 31u);
}

TEST_F(FaultTest, DriverStatusForACommand) {
    cvsim::FaultPlan plan;
    plan.driver_status(12, 4);                       // loopback test: transmit queue error
    // perform makes the board carry out the read despite the injected status, so the reply still
    // has the register's value.
    plan.driver_status_at(1, 7, 0x06100008).perform = true;  // a read with a status still delivers its value
    plan.driver_status_at(2, -1, 0x0BAD0000);        // a write refused: no effect
    rig->arm(plan);
    EXPECT_EQ(client.request(12).status, 4);
    const simtest::Reply r = client.request(1, 0x06100008);
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.value, 3u);
    EXPECT_EQ(client.request(2, 0x0BAD0000, 5).status, -1);
    EXPECT_EQ(client.request(1, 0x0BAD0000).value, 0u);
}

TEST_F(FaultTest, WordWriteFailureAtAnAddress) {
    cvsim::FaultPlan plan;
    plan.fail_word_write(0x100002);  // the word at 0x100000
    rig->arm(plan);
    EXPECT_EQ(client.write_flash_word(0x100000, 0), -1);
    EXPECT_NE(client.flash(0x100000), 0u) << "nothing programmed";
    EXPECT_EQ(client.write_flash_word(0x100004, 0), 0);
    EXPECT_EQ(client.flash(0x100004), 0u);
    // times is left unset, so the failure repeats on every write to that word.
    EXPECT_EQ(client.write_flash_word(0x100000, 0), -1) << "for ever by default";
}

TEST_F(FaultTest, WordReadFailureAtAnAddress) {
    cvsim::FaultPlan plan;
    // The transport succeeds but the reply carries status -1 and an all-ones value; with times 1
    // the next read returns the stored word.
    plan.fail_word_read(0x4008).times = 1;
    rig->arm(plan);
    const simtest::Reply r = client.request(50, 0x4008);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.value, 0xFFFFFFFFu);
    EXPECT_EQ(client.flash(0x4008), 11u) << "once only";
}

TEST_F(FaultTest, SectorEraseThatNeverCompletes) {
    cvsim::FaultPlan plan;
    plan.board_faults.sector_erase_hangs = cvsim::kForever;
    rig->arm(plan);
    ASSERT_EQ(client.unprotect_flash(), 0);
    const std::uint32_t before = client.flash(0x20000);
    // A rom limit of 1000 makes the wait give up quickly. erase_sector then releases the lock it
    // took, which is why the lock is free afterwards.
    EXPECT_EQ(client.erase_sector(0x20000, 1000), -1);
    EXPECT_EQ(client.flash(0x20000), before) << "nothing erased";
    EXPECT_EQ(board.rom.hung, 1u);
    EXPECT_FALSE(board.flash_lock.held());
    EXPECT_EQ(board.rom.address_bytes, 0u) << "the erase core resets the address byte count";
}

TEST_F(FaultTest, BulkEraseHangsOnceThenWorks) {
    cvsim::FaultPlan plan;
    plan.board_faults.bulk_erase_hangs = 1;
    rig->arm(plan);
    ASSERT_EQ(client.unprotect_flash(), 0);
    EXPECT_EQ(client.erase_flash(1000), -1);
    EXPECT_NE(client.flash(0), 0xFFFFFFFFu);
    client.unprotect_flash();
    EXPECT_EQ(client.erase_flash(1000), 0);
    EXPECT_EQ(client.flash(0), 0xFFFFFFFFu);
}

TEST_F(FaultTest, TheFullTwentyMillionControllerPolls) {
    cvsim::FaultPlan plan;
    plan.board_faults.bulk_erase_hangs = cvsim::kForever;
    rig->arm(plan);
    client.wr(0x09310004, 0xC7);
    board.rom.status_reads = 0;
    EXPECT_EQ(client.wait_rom_done(), -1);
    // The status_reads count is reset after the command so that only the wait's own polls are
    // counted: the default limit of 20000000.
    EXPECT_EQ(board.rom.status_reads, 20000000u);
}

TEST_F(FaultTest, StuckBusyBit) {
    cvsim::FaultPlan plan;
    plan.board_faults.stuck_busy = true;
    rig->arm(plan);
    // With 1000 passes the wait stops after 1000 status reads because bit 0 never clears.
    EXPECT_EQ(client.wait_flash_ready(1000), -1);
    EXPECT_EQ(board.flash().stats.status_reads, 1000u);
    // The busy chip ignores the whole unprotect / erase: nothing is lost.
    const std::uint32_t before = client.flash(0);
    EXPECT_EQ(client.unprotect_flash(20000000, 1000), 8);
    EXPECT_EQ(board.flash().block_protect_bits(), 2) << "status write ignored";
    EXPECT_EQ(client.erase_flash(20000000, 1000), -1);
    rig->disarm();
    EXPECT_EQ(client.wait_flash_ready(), 0);
    EXPECT_EQ(client.flash(0), before);
}

TEST_F(FaultTest, FlashLockNeverGranted) {
    cvsim::FaultPlan plan;
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    rig->arm(plan);
    EXPECT_EQ(client.lock_flash(), -1);
    client.unlock_flash();
    EXPECT_EQ(client.lock_flash(), -1);
    // Two calls of 200001 tries each give 400002 acquire reads; the single release read does not
    // free a lock held by another owner.
    EXPECT_EQ(board.flash_lock.acquire_reads, 400002u);
    EXPECT_EQ(board.flash_lock.release_reads, 1u);
    EXPECT_FALSE(board.flash_lock.held_by_host);
    EXPECT_TRUE(board.flash_lock.held_by_other());
    rig->disarm();
    EXPECT_FALSE(board.flash_lock.held());
    EXPECT_EQ(client.lock_flash(), 0);
}

TEST_F(FaultTest, FlashLockHeldForNReads) {
    cvsim::FaultPlan plan;
    plan.board_faults.flash_lock_held_for = 1000;
    rig->arm(plan);
    EXPECT_EQ(client.lock_flash(), 0);
    EXPECT_EQ(board.flash_lock.acquire_reads, 1001u);
    EXPECT_TRUE(board.flash_lock.held_by_host);
}

TEST_F(FaultTest, BoardFaultsGoToTheChosenBoard) {
    cvsim::FaultPlan plan;
    plan.board = 1;
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    rig->arm(plan);
    EXPECT_EQ(client.lock_flash(10), 0) << "board 0 unaffected";
    EXPECT_EQ(Client(*rig, 1).lock_flash(10), -1);
}

TEST_F(FaultTest, SensorLockNeverGrantedAndHeldForN) {
    cvsim::FaultPlan plan;
    plan.board_faults.sensor_lock_held_for = cvsim::kForever;
    rig->arm(plan);
    // While held by another owner every acquire read returns 0 and no owner tag is written;
    // re-arming with 3 then grants on the fourth read.
    for (int i = 0; i < 100001; ++i) ASSERT_EQ(client.rd(0x0611C020), 0u);
    EXPECT_EQ(board.sensor_lock.acquire_reads, 100001u);
    EXPECT_EQ(board.sensor_lock.owner_writes, 0u);
    plan.board_faults.sensor_lock_held_for = 3;
    rig->arm(plan);
    EXPECT_EQ(client.rd(0x0611C020), 0u);
    EXPECT_EQ(client.rd(0x0611C020), 0u);
    EXPECT_EQ(client.rd(0x0611C020), 0u);
    EXPECT_EQ(client.rd(0x0611C020), 1u);
}

TEST_F(FaultTest, SensorBusyForNReadsAndForEver) {
    cvsim::FaultPlan plan;
    plan.board_faults.sensor_busy_for = 2998;
    rig->arm(plan);
    board.set_temperature(61);
    client.wr(0x09B00080, 0x48);
    client.wr(0x09B00010, 7);
    int reads = 1;
    while (client.rd(0x09B00028) & 4) ++reads;
    EXPECT_EQ(reads, 2999) << "the 2999th status read is the first idle one";
    EXPECT_EQ(client.rd(0x09B00088), 61u);
    plan.board_faults.sensor_busy_for = cvsim::kForever;
    rig->arm(plan);
    client.wr(0x09B00010, 7);
    // With kForever bit 2 of the status stays set on every read until disarm.
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(client.rd(0x09B00028) & 4, 4u);
    rig->disarm();
    EXPECT_EQ(client.rd(0x09B00028) & 4, 0u);
}

TEST_F(FaultTest, FlashBitRot) {
    const std::uint32_t before = client.flash(0x123454);
    board.flip_flash_bit(0x123456, 3);
    // Byte 0x123456 is byte 2 of the word at 0x123454 and words are little-endian, so bit 3 of
    // that byte is 0x08 << 16 in the word read back.
    EXPECT_EQ(client.flash(0x123454), before ^ (0x08u << 16));
    board.poke_flash_byte(0x3E8419, 0x77);
    // Byte 0x3E8419 is byte 1 of the word at 0x3E8418, so it shows in bits 8 to 15.
    EXPECT_EQ((client.flash(0x3E8418) >> 8) & 0xFF, 0x77u);
    board.poke_flash_word(0x3D0000, 0);
    EXPECT_EQ(client.flash(0x3D0000), 0u);
    board.poke_flash(cvsim::kFlashSize - 1, "ab", 2);  // clipped at the end, no crash
    EXPECT_EQ(board.flash_data()[cvsim::kFlashSize - 1], 'a');
}

TEST_F(FaultTest, ArmingAgainReplacesThePlanAndResetsCounts) {
    cvsim::FaultPlan plan;
    plan.fail_request_at(1);
    rig->arm(plan);
    EXPECT_EQ(client.request(1).result, 31u);
    // Arming the same plan again restarts the request count, so request 1 fails again; an empty
    // plan fails nothing.
    rig->arm(plan);
    EXPECT_EQ(client.request(1).result, 31u) << "counting starts again";
    rig->arm(cvsim::FaultPlan{});
    EXPECT_EQ(client.request(1).result, 0u);
}

TEST_F(FaultTest, TraceShowsFaultResults) {
    cvsim::FaultPlan plan;
    plan.fail_transport(1, 0x06100008, 0x06100008, 1117);
    rig->arm(plan);
    rig->set_trace(true);
    client.rd(0x06100008);
    ASSERT_EQ(rig->trace().size(), 1u);
    // The trace records the injected transport code, here 1117, not the default 31.
    EXPECT_EQ(rig->trace()[0].result, 1117u);
}

}  // namespace
