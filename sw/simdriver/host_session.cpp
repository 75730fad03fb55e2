/*
 * Decodes one driver message, answers a device-mask request or relays a block to the rig, and
 * builds the reply in the caller's buffer. Before decoding, serve counts the request and carries
 * the real-time gap since the previous one into the rig's clock, so malformed messages advance
 * virtual time too.
 */
#include "host_session.h"

#include <cstring>

#include "request_block.h"

namespace cvhost {
namespace {

constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr int kDeviceCount = 4;

std::size_t put_header(std::uint8_t* reply, std::uint32_t kind, std::uint32_t device, std::uint32_t length,
                       std::uint32_t error) {
    const CvHostHeader header{kind, device, length, error};
    std::memcpy(reply, &header, CV_HOST_HEADER_SIZE);
    return CV_HOST_HEADER_SIZE;
}

bool is_block_length(std::uint32_t length) { return length == cv::kLongBlockSize || length == cv::kShortBlockSize; }

}  // namespace

// Adds 250 ms and then truncates to whole seconds: 1749 gives 1000, 1750 gives 2000, and 600 gives
// 0.
std::uint64_t virtual_pause_ms(std::uint64_t real_ms) { return (real_ms + 250) / 1000 * 1000; }

std::size_t HostSession::serve(const std::uint8_t* message, std::size_t length, std::uint8_t* reply,
                               std::uint64_t now_ms) {
    ++requests_;
    carry_pause(now_ms);
    CvHostHeader request{};
    // The request fields are not read, so the reply header is all zero except error 87.
    if (length < CV_HOST_HEADER_SIZE) return put_header(reply, 0, 0, 0, kErrorInvalidParameter);
    std::memcpy(&request, message, CV_HOST_HEADER_SIZE);
    const std::size_t block_length = length - CV_HOST_HEADER_SIZE;
    if (request.kind == CV_HOST_DEVICES && block_length == 0) return serve_devices(reply);
    if (request.kind == CV_HOST_BLOCK) return serve_block(request, message + CV_HOST_HEADER_SIZE, block_length, reply);
    return put_header(reply, request.kind, request.device, 0, kErrorInvalidParameter);
}

std::size_t HostSession::serve_devices(std::uint8_t* reply) {
    std::uint32_t mask = 0;
    // Bit n is set for each device number n the rig reports.
    for (int device : rig_.device_numbers()) mask |= 1u << device;
    return put_header(reply, CV_HOST_DEVICES, mask, 0, 0);
}

// The block is answered in place, as the driver's buffered call carries
// one buffer both ways: read-type and write-type replies alike.
std::size_t HostSession::serve_block(const CvHostHeader& request, const std::uint8_t* block,
                                     std::size_t block_length, std::uint8_t* reply) {
    // The device, the declared length and the received length must agree and be a block size
    // before the rig sees the block.
    if (request.device >= std::uint32_t(kDeviceCount) || request.length != block_length ||
        !is_block_length(request.length))
        return put_header(reply, CV_HOST_BLOCK, request.device, 0, kErrorInvalidParameter);
    std::uint8_t* reply_block = reply + CV_HOST_HEADER_SIZE;
    std::memcpy(reply_block, block, block_length);
    // A non-zero rig error is returned with a zero length and no block.
    const std::uint32_t error = rig_.transact(int(request.device), reply_block, reply_block, request.length);
    if (error != 0) return put_header(reply, CV_HOST_BLOCK, request.device, 0, error);
    put_header(reply, CV_HOST_BLOCK, request.device, request.length, 0);
    return CV_HOST_HEADER_SIZE + block_length;
}

void HostSession::carry_pause(std::uint64_t now_ms) {
    // The first request only sets the baseline, and a clock reading that has not moved adds
    // nothing.
    if (served_before_ && now_ms > last_request_ms_)
        rig_.advance_us(virtual_pause_ms(now_ms - last_request_ms_) * 1000);
    served_before_ = true;
    last_request_ms_ = now_ms;
}

}  // namespace cvhost
