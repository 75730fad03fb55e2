// The simulator host's answers to the driver's messages, without pipe or
// driver: the device mask, blocks answered exactly as the rig answers them,
// malformed messages refused, and the program's pauses carried over into
// the rig's virtual clock.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host_session.h"
#include "request_block.h"
#include "rig.h"
#include "sim_layout.h"

namespace {

using Message = std::vector<std::uint8_t>;

// Devices 0 (a one-port board) and 2, 3 (a two-port board); 1 is a gap.
cvsim::RigConfig gap_rig_config() {
    cvsim::RigConfig config = cvsim::default_rig_config();
    config.boards[1].ports[0].device = 2;
    config.boards[1].ports[1].device = 3;
    config.boards[1].ports[1].set_result(12, 7);
    return config;
}

std::unique_ptr<cvsim::Rig> make_gap_rig() {
    std::string error;
    auto rig = cvsim::make_rig(gap_rig_config(), &error);
    EXPECT_TRUE(rig) << error;
    return rig;
}

Message header_message(std::uint32_t kind, std::uint32_t device, std::uint32_t length, std::size_t block_bytes) {
    Message message(CV_HOST_HEADER_SIZE + block_bytes, 0);
    const CvHostHeader header{kind, device, length, 0};
    std::memcpy(message.data(), &header, CV_HOST_HEADER_SIZE);
    return message;
}

// A well-formed request block as the programs fill it.
std::vector<std::uint8_t> request_block(std::uint32_t length, std::uint32_t command, std::uint32_t address,
                                        std::uint32_t size, std::uint32_t value, std::uint32_t data_length = 0) {
    std::vector<std::uint8_t> block(length, 0);
    cv::put_u32(block.data(), cv::kOffCommand, command);
    cv::put_address(block.data(), address);
    cv::put_u32(block.data(), cv::kOffSize, size);
    cv::put_u32(block.data(), cv::kOffValue, value);
    cv::put_u32(block.data(), cv::kOffSignature, cv::kBlockSignature);
    cv::put_u32(block.data(), cv::kOffDataLength, data_length);
    return block;
}

Message block_message(std::uint32_t device, const std::vector<std::uint8_t>& block) {
    Message message = header_message(CV_HOST_BLOCK, device, std::uint32_t(block.size()), block.size());
    std::memcpy(message.data() + CV_HOST_HEADER_SIZE, block.data(), block.size());
    return message;
}

struct Reply {
    CvHostHeader header{};
    std::vector<std::uint8_t> block;
};

Reply serve(cvhost::HostSession& session, const Message& message, std::uint64_t now_ms = 0) {
    std::array<std::uint8_t, CV_HOST_MAX_MESSAGE> out{};
    const std::size_t length = session.serve(message.data(), message.size(), out.data(), now_ms);
    Reply reply;
    EXPECT_GE(length, CV_HOST_HEADER_SIZE);
    std::memcpy(&reply.header, out.data(), CV_HOST_HEADER_SIZE);
    reply.block.assign(out.begin() + CV_HOST_HEADER_SIZE, out.begin() + std::ptrdiff_t(length));
    return reply;
}

TEST(HostSession, DeviceMaskNamesTheRigsDeviceNumbers) {
    auto rig = make_gap_rig();
    cvhost::HostSession session(*rig);
    const Reply reply = serve(session, header_message(CV_HOST_DEVICES, 0, 0, 0));
    EXPECT_EQ(reply.header.kind, std::uint32_t(CV_HOST_DEVICES));
    EXPECT_EQ(reply.header.device, 0b1101u);
    EXPECT_EQ(reply.header.error, 0u);
    EXPECT_TRUE(reply.block.empty());
}

// ---- blocks answered as the rig answers them in a program of its own ----

struct BlockCase {
    const char* name;
    std::uint32_t device;
    std::vector<std::uint8_t> block;
};

std::vector<BlockCase> block_cases() {
    const std::uint32_t kLong = cv::kLongBlockSize;
    const std::uint32_t kShort = cv::kShortBlockSize;
    return {
        {"ReadRegister", 0, request_block(kLong, cv::kCmdReadRegister, cvsim::reg::kChipRevision, 4, 0)},
        {"WriteRegister", 2, request_block(kLong, cv::kCmdWriteRegister, 0x06700060, 4, 5)},
        {"ReadFlashWord", 3, request_block(kLong, cv::kCmdReadFlashWord, 0x4000, 4, 0)},
        {"ReadFlashWordOutOfRange", 0, request_block(kLong, cv::kCmdReadFlashWord, 0x400000, 4, 0)},
        {"WriteFlashWord", 0, request_block(kLong, cv::kCmdWriteFlashWord, 0x200000, 4, 0x12345678)},
        {"TestResult", 3, request_block(kLong, 12, 0, 0, 0)},
        {"PortNumberShort", 3, request_block(kShort, cv::kCmdQueryPortNumber, 0, 0, 0)},
        {"AdapterInfo", 2, request_block(kShort, cv::kCmdQueryAdapterInfo, 0, 264, 0, 512)},
        {"MacAddress", 3, request_block(kShort, cv::kCmdQueryMacAddress, 0, 6, 0)},
        {"UnknownCommand", 0, request_block(kLong, 77, 0, 4, 0)},
    };
}

class HostBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(HostBlock, ReplyIsTheRigsReplyInPlace) {
    const BlockCase& c = GetParam();
    auto served_rig = make_gap_rig();
    auto direct_rig = make_gap_rig();
    cvhost::HostSession session(*served_rig);

    // The program's buffered call carries one buffer both ways.
    std::vector<std::uint8_t> expected = c.block;
    ASSERT_EQ(direct_rig->transact(int(c.device), expected.data(), expected.data(), std::uint32_t(expected.size())), 0u);

    const Reply reply = serve(session, block_message(c.device, c.block));
    EXPECT_EQ(reply.header.kind, std::uint32_t(CV_HOST_BLOCK));
    EXPECT_EQ(reply.header.device, c.device);
    EXPECT_EQ(reply.header.length, c.block.size());
    EXPECT_EQ(reply.header.error, 0u);
    EXPECT_EQ(reply.block, expected);
    EXPECT_EQ(served_rig->request_count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Commands, HostBlock, testing::ValuesIn(block_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostSession, WritesReachTheRig) {
    auto rig = make_gap_rig();
    cvhost::HostSession session(*rig);
    const std::uint32_t before = rig->board(0).read_flash_word(0x200000);
    serve(session, block_message(0, request_block(cv::kLongBlockSize, cv::kCmdWriteFlashWord, 0x200000, 4, 0x0F0F0F0F)));
    const Reply read = serve(session, block_message(0, request_block(cv::kLongBlockSize, cv::kCmdReadFlashWord, 0x200000, 4, 0)));
    // NOR flash: programming only clears bits.
    EXPECT_EQ(cv::get_u32(read.block.data(), cv::kOffValue), before & 0x0F0F0F0Fu);
    EXPECT_EQ(rig->board(0).read_flash_word(0x200000), before & 0x0F0F0F0Fu);
    EXPECT_NE(before & 0x0F0F0F0Fu, before) << "the word must change for the test to show anything";
}

// ---- refusals: the reply carries the error and no block ----

struct RefusalCase {
    const char* name;
    Message message;
    std::uint32_t error;
};

Message with_length_field(Message message, std::uint32_t length) {
    std::memcpy(message.data() + 8, &length, 4);
    return message;
}

std::vector<RefusalCase> refusal_cases() {
    const auto good = request_block(cv::kLongBlockSize, cv::kCmdReadRegister, cvsim::reg::kChipRevision, 4, 0);
    auto unsigned_block = good;
    unsigned_block[cv::kOffSignature] = 0x46;
    return {
        {"ShorterThanAHeader", Message(8, 0), 87},
        {"UnknownKind", header_message(0x43560009, 0, 0, 0), 87},
        {"DeviceQueryWithABlock", header_message(CV_HOST_DEVICES, 0, 0, 4), 87},
        {"DeviceNumberFour", block_message(4, good), 87},
        {"LengthFieldDisagrees", with_length_field(block_message(0, good), cv::kShortBlockSize), 87},
        {"NotABlockLength", block_message(0, std::vector<std::uint8_t>(good.begin(), good.begin() + 100)), 87},
        {"BadSignature", block_message(0, unsigned_block), 87},
        {"DeviceTheRigLacks", block_message(1, good), 6},
    };
}

class HostRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(HostRefusal, AnswersWithTheErrorAndNoBlock) {
    auto rig = make_gap_rig();
    cvhost::HostSession session(*rig);
    const Reply reply = serve(session, GetParam().message);
    EXPECT_EQ(reply.header.error, GetParam().error);
    EXPECT_EQ(reply.header.length, 0u);
    EXPECT_TRUE(reply.block.empty());
}

INSTANTIATE_TEST_SUITE_P(Messages, HostRefusal, testing::ValuesIn(refusal_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- pauses ----

TEST(HostPause, CountsWholeSecondsFromAQuarterShortToThreeQuartersLate) {
    const std::pair<std::uint64_t, std::uint64_t> table[] = {
        {0, 0},       {1, 0},       {749, 0},     {750, 1000},  {1749, 1000},   {1750, 2000},
        {1999, 2000}, {2000, 2000}, {2003, 2000}, {2749, 2000}, {2750, 3000}, {60000, 60000},
    };
    for (const auto& [real, virtual_ms] : table) EXPECT_EQ(cvhost::virtual_pause_ms(real), virtual_ms) << real;
}

std::uint32_t read_counter(cvhost::HostSession& session, std::uint64_t now_ms) {
    const Reply reply = serve(
        session, block_message(0, request_block(cv::kLongBlockSize, cv::kCmdReadRegister, cvsim::reg::kCounter, 4, 0)),
        now_ms);
    return cv::get_u32(reply.block.data(), cv::kOffValue);
}

// The board report counts the core clock over a two-second Sleep; the
// request after it comes a little early or late on the host's clock and
// still counts two seconds, as on the simulator in the program's process.
TEST(HostPause, TwoSecondWaitCountsTwoSecondsOfCoreClock) {
    for (const std::uint64_t pause_ms : {1800u, 2000u, 2003u, 2700u}) {
        SCOPED_TRACE(pause_ms);
        auto rig = make_gap_rig();
        cvhost::HostSession session(*rig);
        const std::uint64_t core_hz = rig->board(0).config().core_hz;
        const std::uint32_t ticks_per_read = rig->board(0).config().counter_read_ticks;

        const std::uint32_t first = read_counter(session, 50000);
        const std::uint32_t second = read_counter(session, 50000 + pause_ms);
        EXPECT_EQ(second - first, std::uint32_t(2 * core_hz + ticks_per_read));

        // Requests in quick succession move the clock by nothing.
        const std::uint32_t third = read_counter(session, 50000 + pause_ms + 700);
        EXPECT_EQ(third - second, ticks_per_read);
    }
}

TEST(HostPause, FirstRequestStartsTheClockWhereverItIs) {
    auto rig = make_gap_rig();
    cvhost::HostSession session(*rig);
    read_counter(session, 987654321);
    EXPECT_EQ(rig->virtual_time_us(), 0u);
}

}  // namespace
