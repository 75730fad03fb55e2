// Byte-level tests of the request channel against the recording fake.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "adapter_selection.h"
#include "channel_fixture.h"
#include "flash_word_write.h"
#include "request_block.h"
#include "request_channel.h"
#include "session.h"

namespace cvtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sentinel contents such as 0xEE that a failing call must leave untouched.
template <std::size_t N>
std::array<std::uint8_t, N> filled(std::uint8_t byte) {
    std::array<std::uint8_t, N> bytes;
    bytes.fill(byte);
    return bytes;
}

// Requests on the current device send 2088-byte blocks; requests by device number send 552-byte
// blocks.
constexpr std::uint32_t kLong = 2088;
constexpr std::uint32_t kShort = 552;

// Little-endian: the low byte goes first.
void put_le32(Bytes& block, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) block[offset + i] = std::uint8_t(value >> (8 * i));
}

// The header a request must carry: the given fields, signature bytes
// 45 51 54 00 at 32, everything else zero.
Bytes expected_header(std::uint32_t command, std::uint64_t address, std::uint32_t size, std::uint32_t value,
                      std::uint32_t data_length) {
    // The 64-bit address is split into two little-endian halves, e.g. 0xFFFFFFFFC0000010 puts
    // C0000010 at 8 and FFFFFFFF at 12; bytes 4-7, 20-23 and 28-31 stay zero.
    Bytes header(40, 0);
    put_le32(header, 0, command);
    put_le32(header, 8, std::uint32_t(address));
    put_le32(header, 12, std::uint32_t(address >> 32));
    put_le32(header, 16, size);
    put_le32(header, 24, value);
    header[32] = 0x45;
    header[33] = 0x51;
    header[34] = 0x54;
    header[35] = 0x00;
    put_le32(header, 36, data_length);
    return header;
}

// One command as the fake must see it: which device, which header fields and which length.
struct RequestRow {
    const char* name;
    std::function<std::int32_t(cv::Session&)> call;
    int device;            // device the block must reach (the current device for long requests)
    // True when the request opens its device by number and closes it, rather than using the
    // current device.
    bool by_number;
    std::uint32_t command;
    std::uint64_t address; // as stored: 64-bit, sign-extended
    std::uint32_t size;
    std::uint32_t value;
    std::uint32_t data_length;
    std::uint32_t length;
    // True when the reply buffer is the request block itself.
    bool write_type;
};

// Globals, because the table's capture-free lambdas must write somewhere; the failure test fills
// them with sentinels.
std::uint32_t g_word = 0;
std::array<std::uint8_t, 264> g_record{};
std::array<std::uint8_t, 6> g_mac{};

// Addresses with the top bit set are sign-extended, e.g. 0x80000004 is stored as
// 0xFFFFFFFF80000004, while 0x3E8000 is unchanged; adapter info asks for size 264 with data length
// 512, and MAC address for size 6.
const RequestRow kRequestRows[] = {
    {"ReadRegister", [](cv::Session& session) { return cv::read_register(session, 0x00001234, g_word); }, 2, false, 1, 0x1234, 4, 0, 0, kLong, false},
    {"ReadRegisterHighAddress", [](cv::Session& session) { return cv::read_register(session, 0xC0000010, g_word); }, 2, false, 1,
     0xFFFFFFFFC0000010ull, 4, 0, 0, kLong, false},
    {"WriteRegister", [](cv::Session& session) { return cv::write_register(session, 0x80000004, 0xA1B2C3D4); }, 2, false, 2, 0xFFFFFFFF80000004ull,
     4, 0xA1B2C3D4, 0, kLong, true},
    {"ReadFlashWord", [](cv::Session& session) { return cv::read_flash_word(session, 0x3E8000, g_word); }, 2, false, 50, 0x3E8000, 4, 0, 0, kLong,
     false},
    {"WriteFlashWord", [](cv::Session& session) { return cv::write_flash_word(session, 0x3FFFFC, 0x01020304); }, 2, false, 51, 0x3FFFFC, 4,
     0x01020304, 0, kLong, true},
    {"RunTest8", [](cv::Session& session) { return cv::run_test(session, 8); }, 2, false, 8, 0, 0, 0, 0, kLong, false},
    {"RunTest15", [](cv::Session& session) { return cv::run_test(session, 15); }, 2, false, 15, 0, 0, 0, 0, kLong, false},
    {"PortNumberCurrentDevice", [](cv::Session& session) { return cv::query_port_number(session); }, 2, false, 21, 0, 0, 0, 0, kLong, false},
    {"PortNumberByNumber", [](cv::Session& session) { return cv::query_port_number(session, 3); }, 3, true, 21, 0, 0, 0, 0, kShort, false},
    {"AdapterInfo", [](cv::Session& session) { return cv::query_adapter_info(session, 1, g_record.data()); }, 1, true, 99, 0, 264, 0, 512, kShort,
     false},
    {"MacAddress", [](cv::Session& session) { return cv::query_mac_address(session, 0, g_mac.data()); }, 0, true, 101, 0, 6, 0, 0, kShort, false},
};

class RequestLayoutTest : public ChannelTest, public testing::WithParamInterface<RequestRow> {};

// Probes all four and selects device 2, then clears the open and close records, so only the call's
// own opens count: long requests reuse the current handle, by-number ones open and close exactly
// their device.
TEST_P(RequestLayoutTest, SendsOneBlockOfTheCommandsLayout) {
    const RequestRow& row = GetParam();
    set_present({0, 1, 2, 3});
    ASSERT_EQ(cv::probe_devices(session_), 0);
    ASSERT_EQ(cv::select_adapter(session_, 2), 0);
    fake.closed.clear();
    fake.opened.clear();

    Output output;
    captured(output, [&] { return row.call(session_); });

    ASSERT_EQ(fake.sent.size(), 1u);
    const SentBlock& block = fake.sent[0];
    EXPECT_EQ(block.handle, fake_handle(row.device));
    EXPECT_EQ(block.length, row.length);
    ASSERT_EQ(block.request.size(), row.length);
    EXPECT_EQ(Bytes(block.request.begin(), block.request.begin() + 40),
              expected_header(row.command, row.address, row.size, row.value, row.data_length));
    // Everything past the 40-byte header is zero.
    EXPECT_EQ(Bytes(block.request.begin() + 40, block.request.end()), Bytes(row.length - 40, 0))
        << "data area must be zero";
    EXPECT_EQ(block.reply_in_request, row.write_type);
    if (row.by_number) {
        EXPECT_EQ(fake.opened, std::vector<int>{row.device});
        EXPECT_EQ(fake.closed, std::vector<cv::DeviceHandle>{fake_handle(row.device)});
    } else {
        EXPECT_TRUE(fake.opened.empty());
        EXPECT_TRUE(fake.closed.empty());
    }
    EXPECT_EQ(output.err, "");
}

// With every send failing with 31, write-type calls print it in decimal and the others in hex
// (0x1f); the caller's outputs keep their sentinels, and a by-number handle is still closed.
TEST_P(RequestLayoutTest, TransportFailureGivesMinusOneWithTheMessageOfItsType) {
    const RequestRow& row = GetParam();
    set_present({0, 1, 2, 3});
    ASSERT_EQ(cv::probe_devices(session_), 0);
    fake.send_error = 31;
    g_word = 0x5A5A5A5A;
    g_record.fill(0xEE);
    g_mac.fill(0xEE);

    Output output;
    EXPECT_EQ(captured(output, [&] { return row.call(session_); }), -1);
    EXPECT_EQ(output.out, row.write_type ? "ERROR tqe_ppd_write ioctl failed ret = 31 \n" : "IO CONTROL FAILED = 0x1f \n");
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(g_word, 0x5A5A5A5Au) << "caller's word must be left as it was";
    EXPECT_EQ(g_record, filled<264>(0xEE));
    EXPECT_EQ(g_mac, filled<6>(0xEE));
    if (row.by_number) {
        EXPECT_EQ(fake.closed, std::vector<cv::DeviceHandle>{fake_handle(row.device)}) << "handle closed on failure";
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, RequestLayoutTest, testing::ValuesIn(kRequestRows),
                         [](const testing::TestParamInfo<RequestRow>& info) { return std::string(info.param.name); });

// Register and flash reads deliver the reply's word whatever the status,
// and return the status unchanged.
TEST_F(ChannelTest, ReadsDeliverTheWordWithAnyStatus) {
    set_present({0});
    // The bytes 78 56 34 12, read little-endian, give the word 0x12345678.
    fake.value = {0x78, 0x56, 0x34, 0x12};
    // INT32_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
    for (std::int32_t status : {0, 5, -1, -2147483647 - 1}) {
        fake.status = status;
        std::uint32_t reg = 0;
        std::uint32_t flash = 0;
        EXPECT_EQ(cv::read_register(session_, 0x10, reg), status);
        EXPECT_EQ(reg, 0x12345678u);
        EXPECT_EQ(cv::read_flash_word(session_, 0x20, flash), status);
        EXPECT_EQ(flash, 0x12345678u);
        EXPECT_EQ(cv::write_register(session_, 0x10, 1), status);
        EXPECT_EQ(cv::write_flash_word(session_, 0x20, 1), status);
        EXPECT_EQ(cv::run_test(session_, 10), status);
    }
}

// A write-type reply lands in the block sent; nothing of it may linger in
// the header of the next request, nor in the word a later read delivers.
TEST_F(ChannelTest, EachRequestStartsFromAClearHeader) {
    // The writes leave status 9 and FF bytes in their own blocks; sent[2] and sent[3] are the read
    // and test request, since probing sends nothing.
    set_present({0});
    fake.status = 9;
    fake.value = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(cv::write_register(session_, 0x80000000, 0xCAFEF00D), 9);
    ASSERT_EQ(cv::write_flash_word(session_, 0x10, 0xCAFEF00D), 9);

    fake.status = 0;
    fake.value = {0x01};
    std::uint32_t word = 0;
    ASSERT_EQ(cv::read_register(session_, 0x10, word), 0);
    // The word is 1 because only the fresh reply's bytes 01 00 00 00 reach it, not the FF bytes
    // from the earlier replies.
    EXPECT_EQ(word, 1u);
    ASSERT_EQ(cv::run_test(session_, 12), 0);
    const Bytes& read = fake.sent[2].request;
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 40), expected_header(1, 0x10, 4, 0, 0));
    const Bytes& test = fake.sent[3].request;
    EXPECT_EQ(Bytes(test.begin(), test.begin() + 40), expected_header(12, 0, 0, 0, 0));
}

// status and byte script the reply's status and first value byte; result and out are what both
// calls must give and print.
struct PortRow {
    const char* name;
    std::int32_t status;
    std::uint8_t byte;
    std::int32_t result;
    const char* out;
};

// A first byte of 0xFF or any non-zero status counts as a failure; 0x7b is 123, the system error
// set below.
const PortRow kPortRows[] = {
    {"PortZero", 0, 0, 0, ""},
    {"PortThree", 0, 3, 3, ""},
    {"Port254", 0, 254, 254, ""},
    {"PortByteFF", 0, 0xFF, -1, "IO CONTROL FAILED = 0x7b \n"},
    {"NonZeroStatus", 1, 2, -1, "IO CONTROL FAILED = 0x7b \n"},
    {"MinusOneStatus", -1, 2, -1, "IO CONTROL FAILED = 0x7b \n"},
};

class PortNumberTest : public ChannelTest, public testing::WithParamInterface<PortRow> {};

// The failure message carries the current system error code (here the
// code of an earlier failed call), although the transport succeeded.
TEST_P(PortNumberTest, OnCurrentDeviceAndByNumber) {
    const PortRow& row = GetParam();
    set_present({0, 1});
    ASSERT_EQ(cv::probe_devices(session_), 0);
    session_.last_system_error = 123;
    fake.status = row.status;
    // The second value byte, 0x55, must not affect the port number; only the first byte counts.
    fake.value = {row.byte, 0x55};

    Output output;
    EXPECT_EQ(captured(output, [&] { return cv::query_port_number(session_); }), row.result);
    EXPECT_EQ(output.out, row.out);
    EXPECT_EQ(captured(output, [&] { return cv::query_port_number(session_, 1); }), row.result);
    EXPECT_EQ(output.out, row.out);
    EXPECT_EQ(output.err, "");
}

INSTANTIATE_TEST_SUITE_P(Replies, PortNumberTest, testing::ValuesIn(kPortRows),
                         [](const testing::TestParamInfo<PortRow>& info) { return std::string(info.param.name); });

// With status 3 the status comes back and the record keeps its sentinel; with status 0 all 264
// data bytes are copied, 01, 02, and so on, wrapping to 00 at index 255.
TEST_F(ChannelTest, AdapterInfoIsCopiedOnlyWithStatusZero) {
    set_present({0});
    for (std::size_t i = 0; i < fake.data.size(); ++i) fake.data[i] = std::uint8_t(i + 1);
    auto record = filled<264>(0xEE);

    fake.status = 3;
    EXPECT_EQ(cv::query_adapter_info(session_, 0, record.data()), 3);
    EXPECT_EQ(record, filled<264>(0xEE));

    fake.status = 0;
    EXPECT_EQ(cv::query_adapter_info(session_, 0, record.data()), 0);
    EXPECT_EQ(record, fake.data);
}

// The first six value bytes become the MAC and the call returns 0 despite status 7.
TEST_F(ChannelTest, MacAddressIgnoresTheStatus) {
    set_present({2});
    fake.status = 7;
    fake.value = {0x02, 0x00, 0x00, 0x0A, 0x0B, 0x0C, 0xFF, 0xFF};
    std::array<std::uint8_t, 6> mac{};
    EXPECT_EQ(cv::query_mac_address(session_, 2, mac.data()), 0);
    EXPECT_EQ(mac, (std::array<std::uint8_t, 6>{0x02, 0x00, 0x00, 0x0A, 0x0B, 0x0C}));
}

// Device numbers outside 0-3 give -1 at once; absent devices give -1
// silently after one open attempt. Neither probes.
TEST_F(ChannelTest, ByNumberRequestsOutOfRangeAndAbsent) {
    // Out-of-range numbers never reach the driver; absent devices 1-3 get one open attempt per
    // call, three per device, and nothing is sent or closed, since no handle was opened.
    set_present({0});
    std::array<std::uint8_t, 264> record{};
    std::array<std::uint8_t, 6> mac{};
    for (int device : {-1, 4, 5, 15, 1000}) {
        Output output;
        EXPECT_EQ(captured(output, [&] { return cv::query_port_number(session_, device); }), -1);
        EXPECT_EQ(captured(output, [&] { return cv::query_adapter_info(session_, device, record.data()); }), -1);
        EXPECT_EQ(captured(output, [&] { return cv::query_mac_address(session_, device, mac.data()); }), -1);
        EXPECT_EQ(output.out + output.err, "");
    }
    EXPECT_TRUE(fake.opened.empty());

    for (int device : {1, 2, 3}) {
        Output output;
        fake.opened.clear();
        EXPECT_EQ(captured(output, [&] { return cv::query_port_number(session_, device); }), -1);
        EXPECT_EQ(captured(output, [&] { return cv::query_adapter_info(session_, device, record.data()); }), -1);
        EXPECT_EQ(captured(output, [&] { return cv::query_mac_address(session_, device, mac.data()); }), -1);
        EXPECT_EQ(output.out + output.err, "");
        EXPECT_EQ(fake.opened, (std::vector<int>{device, device, device}));
    }
    EXPECT_TRUE(fake.sent.empty());
    EXPECT_TRUE(fake.closed.empty());
    EXPECT_FALSE(session_.devices.probed);
}

// Each by-number request reaches its own device while the current device stays the one
// select_adapter chose, so the later read goes to device 1.
TEST_F(ChannelTest, ByNumberRequestsReachEachDeviceAndLeaveTheCurrentDeviceAlone) {
    set_present({0, 1, 2, 3});
    ASSERT_EQ(cv::probe_devices(session_), 0);
    ASSERT_EQ(cv::select_adapter(session_, 1), 0);
    std::array<std::uint8_t, 6> mac{};
    for (int device = 0; device < 4; ++device) {
        fake.value = {std::uint8_t(device)};
        EXPECT_EQ(cv::query_port_number(session_, device), device);
        EXPECT_EQ(cv::query_mac_address(session_, device, mac.data()), 0);
        EXPECT_EQ(fake.sent.back().handle, fake_handle(device));
    }
    EXPECT_EQ(session_.devices.current, fake_handle(1));
    std::uint32_t word = 0;
    static_cast<void>(cv::read_register(session_, 0, word));
    EXPECT_EQ(fake.sent.back().handle, fake_handle(1));
}

// The probe tries 0 to 3 in order and takes device 1, the first present; the following write opens
// nothing more.
TEST_F(ChannelTest, FirstLongRequestProbesAndUsesTheFirstOpenDevice) {
    set_present({1, 3});
    std::uint32_t word = 0;
    EXPECT_EQ(cv::read_register(session_, 0, word), 0);
    EXPECT_EQ(fake.opened, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(fake.sent.back().handle, fake_handle(1));
    static_cast<void>(cv::write_register(session_, 0, 0));
    EXPECT_EQ(fake.opened.size(), 4u) << "no second probe";
}

// After a probe that found nothing, long requests fail at the transport
// and the request path does not probe again.
TEST_F(ChannelTest, LongRequestsAfterAnEmptyProbeFailWithoutReprobing) {
    // The not-found message carries device 3's open error, 21, the last open tried; the send then
    // fails on the missing device with 0x6, and the word keeps 7.
    fake.open_error = {2, 2, 2, 21};
    Output output;
    std::uint32_t word = 7;
    EXPECT_EQ(captured(output, [&] { return cv::read_register(session_, 0, word); }), -1);
    EXPECT_EQ(output.out, "Could not find CORVEL_NIC Driver = 21 \nIO CONTROL FAILED = 0x6 \n");
    EXPECT_EQ(word, 7u);

    set_present({0});  // appears later: the request path does not look again
    EXPECT_EQ(captured(output, [&] { return cv::write_flash_word(session_, 0, 0); }), -1);
    EXPECT_EQ(output.out, "ERROR tqe_ppd_write ioctl failed ret = 6 \n");
    EXPECT_EQ(captured(output, [&] { return cv::run_test(session_, 8); }), -1);
    EXPECT_EQ(output.out, "IO CONTROL FAILED = 0x6 \n");
    EXPECT_EQ(fake.opened.size(), 4u);
    EXPECT_TRUE(fake.sent.empty());
}

// A null record is refused before any open or send.
TEST_F(ChannelTest, NullRecordsAreRefusedWithoutARequest) {
    set_present({0});
    EXPECT_EQ(cv::query_adapter_info(session_, 0, nullptr), -1);
    EXPECT_EQ(cv::query_mac_address(session_, 0, nullptr), -1);
    EXPECT_TRUE(fake.opened.empty());
}

}  // namespace
}  // namespace cvtest
