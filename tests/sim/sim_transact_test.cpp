// The request entry point: block checks, read-type and write-type replies,
// every command of the table, counters, request records, trace, speed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "rig.h"
#include "sim_client.h"

namespace {

using simtest::Block;
using simtest::Client;
using simtest::fill_block;

class TransactTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so rig must stay declared before client, whose
    // constructor takes *rig; each test gets a fresh default rig and a client on device 0.
    TransactTest() : rig(cvsim::make_default_rig()), client(*rig, 0) {}
    std::unique_ptr<cvsim::Rig> rig;
    Client client;
};

// Devices 0 to 2 open with status 0, while 3, 4 and -1 give 2; open_count(0) is 1 because device 0
// was opened once here.
TEST_F(TransactTest, OpenDevice) {
    EXPECT_EQ(rig->open_device(0), 0u);
    EXPECT_EQ(rig->open_device(1), 0u);
    EXPECT_EQ(rig->open_device(2), 0u);
    EXPECT_EQ(rig->open_device(3), 2u) << "absent device";
    EXPECT_EQ(rig->open_device(4), 2u);
    EXPECT_EQ(rig->open_device(-1), 2u);
    EXPECT_EQ(rig->open_count(0), 1u);
    EXPECT_EQ(rig->device_numbers(), (std::vector<int>{0, 1, 2}));
}

// Counting the calls: the bad signature byte, in[35], the seven bad lengths, the null block and
// devices 3 and 7 make 12 rejections. With the long and short good blocks that is 14 requests, and
// only those two reach command 1's counter.
TEST_F(TransactTest, RejectsBadSignatureAndLength) {
    Block in{}, out{};
    fill_block(in.data(), cv::kLongBlockSize, 1, 0x06100008, 4, 0);
    in[32] = 0x46;  // not 45 51 54 00
    EXPECT_EQ(rig->transact(0, in.data(), out.data(), cv::kLongBlockSize), 87u);
    fill_block(in.data(), cv::kLongBlockSize, 1, 0x06100008, 4, 0);
    in[35] = 1;
    EXPECT_EQ(rig->transact(0, in.data(), out.data(), cv::kLongBlockSize), 87u);
    fill_block(in.data(), cv::kLongBlockSize, 1, 0x06100008, 4, 0);
    // None of these lengths equals either accepted block size, so each is refused with 87.
    for (std::uint32_t length : {0u, 40u, 551u, 553u, 2087u, 2089u, 4096u})
        EXPECT_EQ(rig->transact(0, in.data(), out.data(), length), 87u) << length;
    EXPECT_EQ(rig->transact(0, in.data(), out.data(), cv::kLongBlockSize), 0u);
    EXPECT_EQ(rig->transact(0, in.data(), out.data(), cv::kShortBlockSize), 0u);
    // A null request block is refused with the same status as a malformed one, and an absent
    // device number gives 6 instead.
    EXPECT_EQ(rig->transact(0, nullptr, out.data(), cv::kLongBlockSize), 87u);
    EXPECT_EQ(rig->transact(3, in.data(), out.data(), cv::kLongBlockSize), 6u) << "absent device";
    EXPECT_EQ(rig->transact(7, in.data(), out.data(), cv::kLongBlockSize), 6u);
    EXPECT_EQ(rig->rejected_count(), 12u);
    EXPECT_EQ(rig->request_count(), 14u);
    EXPECT_EQ(rig->command_count(1), 2u) << "only well-formed blocks count per command";
}

// The reply block is pre-filled with 0xCC, so any byte from kOffData on that still reads 0xCC
// proves a read-type reply writes only the header fields.
TEST_F(TransactTest, ReadTypeReplyGoesToTheSecondBlockAndLeavesTheDataAreaAlone) {
    Block in{}, out{};
    fill_block(in.data(), cv::kLongBlockSize, 1, 0x06100008, 4, 0x5555AAAA);
    const Block sent = in;
    out.fill(0xCC);
    ASSERT_EQ(rig->transact(0, in.data(), out.data(), cv::kLongBlockSize), 0u);
    EXPECT_EQ(in, sent) << "the request block is not written";
    EXPECT_EQ(cv::get_u32(out.data(), cv::kOffStatus), 0u);
    EXPECT_EQ(cv::get_u32(out.data(), cv::kOffValue), 3u) << "chip revision of the fiber board";
    EXPECT_EQ(cv::get_u32(out.data(), cv::kOffSignature), cv::kBlockSignature);
    EXPECT_EQ(cv::get_u32(out.data(), cv::kOffCommand), 1u);
    for (std::size_t i = cv::kOffData; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCC) << "data byte " << i;
}

// The status is preset to 0x77777777 so that reading 0 afterwards proves the reply status was
// actually written into the block.
TEST_F(TransactTest, WriteTypeIsAnsweredInTheBlockSent) {
    Block in{};
    fill_block(in.data(), cv::kLongBlockSize, 2, 0x12345678, 4, 0xCAFEF00D);
    cv::put_u32(in.data(), cv::kOffStatus, 0x77777777);
    ASSERT_EQ(rig->transact(0, in.data(), in.data(), cv::kLongBlockSize), 0u);
    EXPECT_EQ(cv::get_u32(in.data(), cv::kOffStatus), 0u);
    EXPECT_EQ(client.rd(0x12345678), 0xCAFEF00Du) << "any other register stores what is written";
    // A separate reply block works too.
    Block out{};
    // Command 51 writes 0 to flash, and NOR programming ANDs it with what is there, so the word
    // must read back 0.
    fill_block(in.data(), cv::kLongBlockSize, 51, 0x10000, 4, 0);
    cv::put_u32(out.data(), cv::kOffStatus, 0x77777777);
    ASSERT_EQ(rig->transact(0, in.data(), out.data(), cv::kLongBlockSize), 0u);
    EXPECT_EQ(cv::get_u32(out.data(), cv::kOffStatus), 0u);
    EXPECT_EQ(client.flash(0x10000), 0u) << "\"CVFW\" AND 0";
}

// An address with no special meaning starts at 0 and afterwards holds the last value written to
// it, even at an address that is not word-aligned.
TEST_F(TransactTest, RegistersNotNamedAreStorage) {
    EXPECT_EQ(client.rd(0x0BAD0000), 0u);
    client.wr(0x0BAD0000, 42);
    EXPECT_EQ(client.rd(0x0BAD0000), 42u);
    client.wr(0x0BAD0002, 7);  // odd address: stored, nothing crashes
    EXPECT_EQ(client.rd(0x0BAD0002), 7u);
    EXPECT_EQ(client.rd(0xFFFFFFFC), 0u);
}

// Bytes 11 22 33 44 are poked at 0x200000, and each of the four byte addresses reads 0x44332211:
// the address is rounded down to its word, which is read little-endian.
TEST_F(TransactTest, FlashWordReadReturnsTheContainingLittleEndianWord) {
    cvsim::Board& board = rig->board(0);
    const std::uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};
    board.poke_flash(0x200000, bytes, 4);
    for (std::uint32_t a = 0x200000; a < 0x200004; ++a) EXPECT_EQ(client.flash(a), 0x44332211u) << a;
    EXPECT_EQ(client.flash(0x4008), 11u) << "board type of the fiber board";
    // Beyond the chip: status -1.
    const simtest::Reply r = client.request(50, 0x400000);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(client.request(51, 0x7FFFFFFC, 0).status, -1);
}

// Programming can only clear bits, so the stored word is the old value ANDed with 0x0000FFFF; its
// upper half must be zero, and it cannot equal 0x0000FFFF here.
TEST_F(TransactTest, FlashWordWriteProgramsWithNorSemantics) {
    EXPECT_EQ(client.write_flash_word(0x3D0000, 0x0000FFFF), 0);
    EXPECT_NE(client.flash(0x3D0000), 0x0000FFFFu) << "unerased flash: old AND new";
    EXPECT_EQ(client.flash(0x3D0000) & 0xFFFF0000u, 0u);
    // Sector 62 is protected at start (status 0x08): ignored, status 0.
    const std::uint32_t before = client.flash(0x3E8000);
    EXPECT_EQ(client.write_flash_word(0x3E8000, 0), 0);
    EXPECT_EQ(client.flash(0x3E8000), before);
    EXPECT_EQ(rig->board(0).flash_stats.writes_ignored, 1u);
}

// Command 21 returns the port number: 1 for device 2. In a short block on device 1 it is byte 24,
// which follows the port_number field once that is set to 0xFF.
TEST_F(TransactTest, PortNumberLongAndShort) {
    Client twin2(*rig, 2);
    EXPECT_EQ(twin2.request(21).value, 1u);
    EXPECT_EQ(twin2.request(21).status, 0);
    Block in{}, out{};
    fill_block(in.data(), cv::kShortBlockSize, 21, 0, 0, 0);
    ASSERT_EQ(rig->transact(1, in.data(), out.data(), cv::kShortBlockSize), 0u);
    EXPECT_EQ(out[24], 0);
    rig->port(1)->port_number = 0xFF;
    ASSERT_EQ(rig->transact(1, in.data(), out.data(), cv::kShortBlockSize), 0u);
    EXPECT_EQ(out[24], 0xFF);
    EXPECT_EQ(cv::get_u32(out.data(), cv::kOffStatus), 0u);
}

// Command 99 with data length 512 writes the name at data offset 8. Only 264 data bytes are
// written, so byte 263 is the last byte and byte 264 keeps its 0xEE fill.
TEST_F(TransactTest, AdapterInformationRecord) {
    Block in{}, out{};
    out.fill(0xEE);
    fill_block(in.data(), cv::kShortBlockSize, 99, 0, 264, 0, 512);
    ASSERT_EQ(rig->transact(2, in.data(), out.data(), cv::kShortBlockSize), 0u);
    EXPECT_EQ(cv::get_u32(out.data(), cv::kOffStatus), 0u);
    const char* name = reinterpret_cast<const char*>(out.data() + cv::kOffData + 8);
    EXPECT_STREQ(name, "Corvel Twin 1G Network Adapter #2");
    EXPECT_EQ(out[cv::kOffData + 263], 0);
    EXPECT_EQ(out[cv::kOffData + 264], 0xEE) << "only bytes 0-263 of the data area are written";
    // A 255-character name fits with its NUL; longer names are cut at 255.
    rig->port(2)->name = std::string(300, 'x');
    ASSERT_EQ(rig->transact(2, in.data(), out.data(), cv::kShortBlockSize), 0u);
    EXPECT_EQ(std::strlen(name), 255u);
    // Data length below 264: a driver status, the record untouched.
    fill_block(in.data(), cv::kShortBlockSize, 99, 0, 264, 0, 100);
    out.fill(0xEE);
    ASSERT_EQ(rig->transact(2, in.data(), out.data(), cv::kShortBlockSize), 0u);
    EXPECT_EQ(cv::get_u32(out.data(), cv::kOffStatus), cvsim::kSimStatusBufferTooSmall);
    EXPECT_EQ(out[cv::kOffData], 0xEE);
}

// Each port answers command 101 with its own six-byte MAC at reply offset 24; the checks pick the
// bytes that differ between ports.
TEST_F(TransactTest, MacAddressPerPort) {
    Block in{}, out{};
    fill_block(in.data(), cv::kShortBlockSize, 101, 0, 6, 0);
    ASSERT_EQ(rig->transact(1, in.data(), out.data(), cv::kShortBlockSize), 0u);
    const std::uint8_t expected1[6] = {0x00, 0x0C, 0xD7, 0x00, 0x20, 0x01};
    EXPECT_EQ(std::memcmp(out.data() + 24, expected1, 6), 0);
    ASSERT_EQ(rig->transact(2, in.data(), out.data(), cv::kShortBlockSize), 0u);
    EXPECT_EQ(out[29], 0x02);
    ASSERT_EQ(rig->transact(0, in.data(), out.data(), cv::kShortBlockSize), 0u);
    EXPECT_EQ(out[28], 0x10);
}

// Test ids 8 and 10 to 15 succeed by default. set_result changes only the given port's answer for
// one id, and 9 and 1000 are unknown commands, so they give -1.
TEST_F(TransactTest, TestIdsAnswerWithThePortsResultCode) {
    for (std::uint32_t id : {8u, 10u, 11u, 12u, 13u, 14u, 15u}) EXPECT_EQ(client.request(id).status, 0) << id;
    rig->port(0)->set_result(12, 7);
    rig->port(0)->set_result(8, -2);
    rig->port(1)->set_result(15, 1);
    EXPECT_EQ(client.request(12).status, 7);
    EXPECT_EQ(client.request(8).status, -2);
    EXPECT_EQ(client.request(15).status, 0);
    EXPECT_EQ(Client(*rig, 1).request(15).status, 1);
    EXPECT_EQ(Client(*rig, 2).request(15).status, 0) << "results are per port";
    EXPECT_EQ(client.request(9).status, -1) << "no test 9: unknown command";
    EXPECT_EQ(client.request(1000).status, -1);
}

// After reset_counters these four requests count 4 in total, and the two flash reads both count
// under command 50. last_request() is the newest request of any command, while last_request(50) is
// the newest of that command only.
TEST_F(TransactTest, CountersAndRequestRecords) {
    rig->reset_counters();
    client.rd(0x06100008);
    client.flash(0x4008);
    client.flash(0x400C);
    client.wr(0x08202100, 5);
    EXPECT_EQ(rig->request_count(), 4u);
    EXPECT_EQ(rig->command_count(1), 1u);
    EXPECT_EQ(rig->command_count(50), 2u);
    EXPECT_EQ(rig->command_count(2), 1u);
    const cvsim::RequestRecord& last = rig->last_request();
    EXPECT_EQ(last.command(), 2u);
    EXPECT_EQ(last.address(), 0x08202100u);
    EXPECT_EQ(last.value(), 5u);
    EXPECT_EQ(last.size(), 4u);
    EXPECT_EQ(last.signature(), cv::kBlockSignature);
    EXPECT_EQ(last.length, cv::kLongBlockSize);
    EXPECT_EQ(last.device, 0);
    EXPECT_EQ(rig->last_request(50).address(), 0x400Cu);
    // A sign-extended address is recorded as sent.
    client.rd(0x80000000);
    EXPECT_EQ(rig->last_request(1).address_high(), 0xFFFFFFFFu);
}

// Only the three requests made while tracing is on are recorded, in order, with the written value
// in value_in and the read value in value_out.
TEST_F(TransactTest, TraceRecordsEveryRequestInOrder) {
    rig->set_trace(true);
    client.wr(0x06700060, 3);
    client.rd(0x06700064);
    client.request(14);
    rig->set_trace(false);
    client.rd(0x06700064);
    const auto& trace = rig->trace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0].command, 2u);
    EXPECT_EQ(trace[0].value_in, 3u);
    EXPECT_EQ(trace[1].command, 1u);
    EXPECT_EQ(trace[1].value_out, 0xA3u);
    EXPECT_EQ(trace[2].command, 14u);
    // A trace limit of 1 keeps the first read and counts the second in trace_dropped.
    rig->set_trace(true, 1);
    rig->clear_trace();
    client.rd(0);
    client.rd(0);
    EXPECT_EQ(rig->trace().size(), 1u);
    EXPECT_EQ(rig->trace_dropped(), 1u);
}

// The virtual clock starts at zero and counts microseconds, so advance_ms(2000) gives 2,000,000.
TEST_F(TransactTest, VirtualClockAdvances) {
    EXPECT_EQ(rig->virtual_time_us(), 0u);
    rig->advance_ms(2000);
    EXPECT_EQ(rig->virtual_time_us(), 2000000u);
}

// A full flash verification is about a million word reads plus MD5; the
// request path must stay far below 100 ns a request.
TEST_F(TransactTest, MillionFlashWordReadsAreFast) {
    Block in{}, out{};
    fill_block(in.data(), cv::kLongBlockSize, 50, 0, 4, 0);
    cv::Md5Service md5;
    md5.begin();
    std::uint8_t chunk[4096];
    std::size_t used = 0;
    const auto start = std::chrono::steady_clock::now();
    // Each reply's value bytes at offset 24 are gathered into a 4096-byte chunk, and MD5 is fed
    // once per full chunk.
    for (std::uint32_t a = 0; a < cvsim::kFlashSize; a += 4) {
        cv::put_address(in.data(), a);
        if (rig->transact(0, in.data(), out.data(), cv::kLongBlockSize) != 0) FAIL();
        std::memcpy(chunk + used, out.data() + 24, 4);
        used += 4;
        if (used == sizeof chunk) {
            md5.update(chunk, used);
            used = 0;
        }
    }
    cv::Md5Digest digest{};
    md5.finish(digest);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ timing ] 1,048,576 flash word requests + MD5: %.3f s (%.1f ns a request)\n", seconds,
                seconds * 1e9 / 1048576);
    // Matching the MD5 of the board's raw flash proves that every word came back through the
    // request path in address order.
    EXPECT_EQ(digest, cv::md5_of(rig->board(0).flash_data(), cvsim::kFlashSize));
#if defined(NDEBUG) && !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
    // The time limit applies only to optimised builds that are not Windows and not built with
    // AddressSanitizer.
    EXPECT_LT(seconds, 0.15);
#endif
}

}  // namespace
