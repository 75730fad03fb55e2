// Device calls straight to the simulated driver, as the request channel
// makes them: which device paths open, blocks answered in both forms and in
// one buffer, calls the driver refuses, and two callers at once.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "driver_runs.h"
#include "request_block.h"

namespace {

namespace fs = std::filesystem;
using simdriver_test::driver_rig;

constexpr DWORD kErrorInvalidFunction = 1;
constexpr DWORD kErrorFileNotFound = 2;
constexpr DWORD kErrorInvalidParameter = 87;

const char* const kPaths[4] = {"\\\\.\\CV_NIC", "\\\\.\\CV_NIC1", "\\\\.\\CV_NIC2", "\\\\.\\CV_NIC3"};

// A device opened as the request channel opens it.
class Device {
public:
    explicit Device(int number)
        : handle_(CreateFileA(kPaths[number], 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              INVALID_HANDLE_VALUE)),
          error_(handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0) {}
    ~Device() {
        if (is_open()) CloseHandle(handle_);
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
    DWORD open_error() const { return error_; }
    HANDLE handle() const { return handle_; }

private:
    HANDLE handle_;
    DWORD error_;
};

using Block = std::vector<std::uint8_t>;

Block request(std::uint32_t length, std::uint32_t command, std::uint32_t address, std::uint32_t value = 0,
              std::uint32_t data_length = 0) {
    Block block(length, 0);
    cv::put_u32(block.data(), cv::kOffCommand, command);
    cv::put_address(block.data(), address);
    cv::put_u32(block.data(), cv::kOffSize, 4);
    cv::put_u32(block.data(), cv::kOffValue, value);
    cv::put_u32(block.data(), cv::kOffSignature, cv::kBlockSignature);
    cv::put_u32(block.data(), cv::kOffDataLength, data_length);
    return block;
}

struct CallResult {
    bool ok = false;
    DWORD error = 0;
    DWORD transferred = 0;
};

CallResult call(HANDLE device, DWORD code, const void* in, DWORD in_length, void* out, DWORD out_length) {
    CallResult result;
    result.transferred = 0xFFFFFFFF;
    result.ok = DeviceIoControl(device, code, const_cast<void*>(in), in_length, out, out_length, &result.transferred,
                                nullptr) != FALSE;
    result.error = result.ok ? 0 : GetLastError();
    return result;
}

// Reads a board's flash file as the host maps it.
std::vector<std::uint8_t> flash_file(const std::string& name) {
    std::ifstream in(driver_rig() / name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// ---- which device paths open ----

TEST(DriverDevices, OneDevicePerRigDeviceAndError2ForTheGap) {
    const DWORD expected[4] = {0, kErrorFileNotFound, 0, 0};
    for (int number = 0; number < 4; ++number) {
        SCOPED_TRACE(kPaths[number]);
        Device device(number);
        EXPECT_EQ(device.is_open(), expected[number] == 0);
        EXPECT_EQ(device.open_error(), expected[number]);
    }
}

TEST(DriverDevices, ADeviceOpensManyTimes) {
    Device first(0);
    Device second(0);
    ASSERT_TRUE(first.is_open());
    ASSERT_TRUE(second.is_open());
    Block reply(cv::kLongBlockSize);
    const Block block = request(cv::kLongBlockSize, cv::kCmdReadFlashWord, 0x4000);
    EXPECT_TRUE(call(second.handle(), cv::kIoctlCode, block.data(), cv::kLongBlockSize, reply.data(), cv::kLongBlockSize).ok);
}

// ---- blocks answered ----

TEST(DriverBlocks, LongReadAnswersInTheSecondBlock) {
    Device device(0);
    ASSERT_TRUE(device.is_open());
    const Block block = request(cv::kLongBlockSize, cv::kCmdReadFlashWord, 0x4000);
    Block reply(cv::kLongBlockSize, 0xCC);
    const CallResult r = call(device.handle(), cv::kIoctlCode, block.data(), cv::kLongBlockSize, reply.data(), cv::kLongBlockSize);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.transferred, cv::kLongBlockSize);
    EXPECT_EQ(cv::get_u32(reply.data(), cv::kOffStatus), 0u);
    const auto flash = flash_file("fiber0.flash");
    ASSERT_EQ(flash.size(), 0x400000u);
    EXPECT_EQ(cv::get_u32(reply.data(), cv::kOffValue), cv::get_u32(flash.data(), 0x4000));
    EXPECT_EQ(cv::get_u32(reply.data(), cv::kOffSignature), cv::kBlockSignature);
}

TEST(DriverBlocks, WriteAnswersInTheBlockSent) {
    Device device(2);
    ASSERT_TRUE(device.is_open());
    // All ones programs nothing on NOR flash: the rig stays as it was.
    Block block = request(cv::kLongBlockSize, cv::kCmdWriteFlashWord, 0x10000, 0xFFFFFFFF);
    cv::put_u32(block.data(), cv::kOffStatus, 0x5A5A5A5A);
    const CallResult r = call(device.handle(), cv::kIoctlCode, block.data(), cv::kLongBlockSize, block.data(), cv::kLongBlockSize);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(cv::get_u32(block.data(), cv::kOffStatus), 0u);
}

TEST(DriverBlocks, ShortQueriesOfEachDevice) {
    struct Expected {
        int device;
        std::uint8_t port;
        std::array<std::uint8_t, 6> mac;
        const char* name;
    };
    const Expected table[] = {
        {0, 0, {0x00, 0x0C, 0xD7, 0x0B, 0x10, 0x01}, "Corvel 10G Fiber Network Adapter"},
        {2, 0, {0x00, 0x0C, 0xD7, 0x0C, 0x20, 0x01}, "Corvel Twin 1G Network Adapter"},
        {3, 1, {0x00, 0x0C, 0xD7, 0x0C, 0x20, 0x02}, "Corvel Twin 1G Network Adapter #2"},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.device);
        Device device(e.device);
        ASSERT_TRUE(device.is_open());
        Block reply(cv::kShortBlockSize);
        Block block = request(cv::kShortBlockSize, cv::kCmdQueryPortNumber, 0);
        ASSERT_TRUE(call(device.handle(), cv::kIoctlCode, block.data(), cv::kShortBlockSize, reply.data(), cv::kShortBlockSize).ok);
        EXPECT_EQ(reply[cv::kOffValue], e.port);

        block = request(cv::kShortBlockSize, cv::kCmdQueryMacAddress, 0);
        ASSERT_TRUE(call(device.handle(), cv::kIoctlCode, block.data(), cv::kShortBlockSize, reply.data(), cv::kShortBlockSize).ok);
        EXPECT_TRUE(std::equal(e.mac.begin(), e.mac.end(), reply.begin() + cv::kOffValue));

        block = request(cv::kShortBlockSize, cv::kCmdQueryAdapterInfo, 0, 0, 512);
        ASSERT_TRUE(call(device.handle(), cv::kIoctlCode, block.data(), cv::kShortBlockSize, reply.data(), cv::kShortBlockSize).ok);
        EXPECT_EQ(cv::get_u32(reply.data(), cv::kOffStatus), 0u);
        EXPECT_STREQ(reinterpret_cast<const char*>(reply.data() + cv::kOffData + cv::kAdapterNameOffset), e.name);
    }
}

// ---- refusals: a failed call with an error code, never a crash ----

struct RefusalCase {
    const char* name;
    DWORD code;
    DWORD in_length;
    DWORD out_length;
    bool bad_signature;
    DWORD error;
};

const RefusalCase kRefusals[] = {
    {"OtherControlCode", 0x22201C, 2088, 2088, false, kErrorInvalidFunction},
    {"SameFunctionUnbuffered", 0x22201B, 2088, 2088, false, kErrorInvalidFunction},
    {"LongInShortOut", cv::kIoctlCode, 2088, 552, false, kErrorInvalidParameter},
    {"ShortInLongOut", cv::kIoctlCode, 552, 2088, false, kErrorInvalidParameter},
    {"NoBuffers", cv::kIoctlCode, 0, 0, false, kErrorInvalidParameter},
    {"OneByteShort", cv::kIoctlCode, 2087, 2087, false, kErrorInvalidParameter},
    {"TooLong", cv::kIoctlCode, 4096, 4096, false, kErrorInvalidParameter},
    {"HeaderOnly", cv::kIoctlCode, 40, 40, false, kErrorInvalidParameter},
    {"NoSignature", cv::kIoctlCode, 2088, 2088, true, kErrorInvalidParameter},
};

class DriverRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(DriverRefusal, FailsTheCallAndServesTheNext) {
    const RefusalCase& c = GetParam();
    Device device(0);
    ASSERT_TRUE(device.is_open());
    Block block = request(4096, cv::kCmdReadRegister, 0x06100008);
    if (c.bad_signature) block[cv::kOffSignature] = 0x46;
    Block reply(4096);
    const CallResult r = call(device.handle(), c.code, block.data(), c.in_length, reply.data(), c.out_length);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);

    const Block good = request(cv::kLongBlockSize, cv::kCmdReadRegister, 0x06100008);
    const CallResult next = call(device.handle(), cv::kIoctlCode, good.data(), cv::kLongBlockSize, reply.data(), cv::kLongBlockSize);
    EXPECT_TRUE(next.ok) << next.error;
    EXPECT_EQ(cv::get_u32(reply.data(), cv::kOffValue), 3u) << "chip revision B0";
}

INSTANTIATE_TEST_SUITE_P(Calls, DriverRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DriverRefusal, ReadAndWriteOfTheDeviceAreRefused) {
    Device device(0);
    ASSERT_TRUE(device.is_open());
    std::uint8_t buffer[16] = {};
    DWORD done = 0;
    EXPECT_FALSE(ReadFile(device.handle(), buffer, sizeof(buffer), &done, nullptr));
    EXPECT_FALSE(WriteFile(device.handle(), buffer, sizeof(buffer), &done, nullptr));
}

// ---- two callers at once: every reply answers its own request ----

// Reads `count` flash words of one device at addresses spread over the
// flash and checks each against the board's flash file.
void read_and_check(int device_number, const std::vector<std::uint8_t>& flash, std::uint32_t stride, int count,
                    int* mismatches) {
    Device device(device_number);
    if (!device.is_open()) {
        *mismatches = count;
        return;
    }
    Block reply(cv::kLongBlockSize);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t address = (std::uint32_t(i) * stride) % 0x400000 & ~3u;
        const Block block = request(cv::kLongBlockSize, cv::kCmdReadFlashWord, address);
        const CallResult r = call(device.handle(), cv::kIoctlCode, block.data(), cv::kLongBlockSize, reply.data(), cv::kLongBlockSize);
        if (!r.ok || cv::get_address(reply.data()) != address ||
            cv::get_u32(reply.data(), cv::kOffValue) != cv::get_u32(flash.data(), address))
            ++*mismatches;
    }
}

TEST(DriverConcurrency, TwoThreadsOnTwoBoardsGetTheirOwnReplies) {
    const auto fiber = flash_file("fiber0.flash");
    const auto twin = flash_file("twin1.flash");
    ASSERT_EQ(fiber.size(), 0x400000u);
    ASSERT_EQ(twin.size(), 0x400000u);
    ASSERT_NE(fiber, twin);
    constexpr int kCount = 400;
    int fiber_mismatches = 0;
    int twin_mismatches = 0;
    // Strides that meet the boards' differing records (serials, MACs, digests).
    std::thread other(read_and_check, 2, std::cref(twin), 0x3E8004u / 97, kCount, &twin_mismatches);
    read_and_check(0, fiber, 0x3E8004u / 89, kCount, &fiber_mismatches);
    other.join();
    EXPECT_EQ(fiber_mismatches, 0);
    EXPECT_EQ(twin_mismatches, 0);
}

}  // namespace
