/*
 * Implements the recording fake behind a TransportOps table. One global FakeDriver holds both the
 * script and the record, and the four callbacks read the script and append to the record.
 * fake_transport hands out the table with a null context, so every Session built from it shares
 * that one global. reset_fake_driver must run before each test, as ChannelTest::SetUp does, or
 * records and scripts from earlier tests carry over.
 */
#include "fake_driver.h"

#include <cstring>

#include "request_block.h"

namespace cvtest {
namespace {

FakeDriver g_fake;

// Every attempt is recorded, even an out-of-range number, which fails with kErrorFileNotFound
// before the presence table is indexed; an absent device fails with its own scripted open_error.
std::uint32_t fake_open(void*, int device_number, cv::DeviceHandle* handle) {
    g_fake.opened.push_back(device_number);
    if (device_number < 0 || device_number >= cv::kDeviceCount) return cv::kErrorFileNotFound;
    if (!g_fake.present[device_number]) return g_fake.open_error[device_number];
    *handle = fake_handle(device_number);
    return 0;
}

std::uint32_t fake_send(void*, cv::DeviceHandle handle, const void* request, void* reply, std::uint32_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(request);
    g_fake.sent.push_back({handle, {bytes, bytes + length}, length, reply == request});
    if (g_fake.send_error != 0) return g_fake.send_error;
    // fail_at counts down only on sends that got past send_error; e.g. fail_at = 2 lets one send
    // through and fails the second, after which it stays at zero.
    if (g_fake.fail_at != 0 && --g_fake.fail_at == 0) return g_fake.fail_error;

    auto* out = static_cast<std::uint8_t*>(reply);
    // The device number is recovered from the handle, e.g. handle 0x102 minus 0x100 gives 2.
    if (g_fake.respond) {
        g_fake.respond(int(handle - fake_handle(0)), bytes, out);
        return 0;
    }
    cv::put_u32(out, cv::kOffStatus, std::uint32_t(g_fake.status));
    std::memcpy(out + cv::kOffValue, g_fake.value.data(), g_fake.value.size());
    // Data is copied only for adapter-info requests; every other reply carries just status and
    // value.
    if (cv::get_u32(bytes, cv::kOffCommand) == cv::kCmdQueryAdapterInfo)
        std::memcpy(out + cv::kOffData, g_fake.data.data(), g_fake.data.size());
    return 0;
}

void fake_close(void*, cv::DeviceHandle handle) { g_fake.closed.push_back(handle); }

void fake_wait_ms(void*, std::uint32_t ms) { g_fake.waited_ms += ms; }

constexpr cv::TransportOps kFakeTransport = {
    .name = "fake",
    .open = fake_open,
    .send = fake_send,
    .close = fake_close,
    .wait_ms = fake_wait_ms,
    .last_error = nullptr,
};

}  // namespace

FakeDriver& fake_driver() { return g_fake; }

// Assigning a fresh FakeDriver also drops any respond callback and restores the default open
// errors.
void reset_fake_driver() { g_fake = FakeDriver{}; }

cv::Transport fake_transport() { return {&kFakeTransport, nullptr}; }

void set_present(std::initializer_list<int> device_numbers) {
    g_fake.present = {};
    for (int number : device_numbers) g_fake.present[number] = true;
}

}  // namespace cvtest
