// A recording stand-in for the driver: presence per device number, one
// scripted reply, and a copy of every block sent.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "transport.h"

namespace cvtest {

struct SentBlock {
    cv::DeviceHandle handle;
    std::vector<std::uint8_t> request;  // the block as it was handed over
    std::uint32_t length;
    bool reply_in_request;              // reply buffer is the block sent
};

struct FakeDriver {
    std::array<bool, cv::kDeviceCount> present{};
    std::array<std::uint32_t, cv::kDeviceCount> open_error{2, 2, 2, 2};
    std::uint32_t send_error = 0;  // non-zero: every send fails with it
    // Non-zero: the Nth send from now fails with fail_error (counts down).
    std::uint64_t fail_at = 0;
    std::uint32_t fail_error = 31;

    // When set, answers every successful send instead of the scripted reply
    // below; `reply` is the block sent for write-type requests.
    std::function<void(int device_number, const std::uint8_t* request, std::uint8_t* reply)> respond;

    // Reply written into the reply buffer on success.
    std::int32_t status = 0;
    std::array<std::uint8_t, 8> value{};    // reply bytes 24-31
    std::array<std::uint8_t, 264> data{};   // data area 0-263 of adapter-info replies

    std::vector<int> opened;                // device numbers tried, in order
    std::vector<cv::DeviceHandle> closed;
    std::vector<SentBlock> sent;
    std::uint32_t waited_ms = 0;
};

// The fake's state, fresh after reset_fake_driver().
FakeDriver& fake_driver();
void reset_fake_driver();
cv::Transport fake_transport();

// Handle the fake gives device number n: distinct from n and from n + 1.
constexpr cv::DeviceHandle fake_handle(int device_number) { return 0x100 + device_number; }

// Makes exactly the listed device numbers present.
void set_present(std::initializer_list<int> device_numbers);

}  // namespace cvtest
