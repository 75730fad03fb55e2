// Request channel. Long requests reuse the Session's two blocks whose data
// areas stay zero: only the 40-byte header is rewritten per request, which
// keeps a million flash-word reads cheap.
#include "request_channel.h"

#include <cstdio>
#include <cstring>

#include "adapter_selection.h"
#include "device_table.h"
#include "request_block.h"
#include "result_codes.h"
#include "session.h"
#include "transport.h"

namespace cv {
namespace {

// The port byte a reply carries when there is no usable port; port_from_reply treats it as a
// failure.
constexpr std::uint8_t kNoPort = 0xFF;
constexpr std::uint32_t kWordSize = 4;
// The adapter-information request asks for the whole data area of a short block.
constexpr std::uint32_t kAdapterInfoDataLength = kShortDataSize;

// The fields a request sets; every other header field is zero.
struct RequestFields {
    std::uint32_t command;
    // Zero defaults let each caller name only the fields it uses: run_test, for one, sets only the
    // command.
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    std::uint32_t value = 0;
    std::uint32_t data_length = 0;
};

void fill_header(std::uint8_t* block, const RequestFields& fields) {
    // The blocks are reused, so the header is zeroed first; a status or value left from an earlier
    // request would otherwise go out with this one.
    std::memset(block, 0, kHeaderSize);
    put_u32(block, kOffCommand, fields.command);
    put_address(block, fields.address);
    put_u32(block, kOffSize, fields.size);
    put_u32(block, kOffValue, fields.value);
    put_u32(block, kOffSignature, kBlockSignature);
    put_u32(block, kOffDataLength, fields.data_length);
}

std::int32_t status_of(const std::uint8_t* reply) { return std::int32_t(get_u32(reply, kOffStatus)); }

void report_transport_failure(Session& session, std::uint32_t command, std::uint32_t code) {
    // Write-type failures print the code as a signed decimal, all others as hexadecimal.
    if (is_write_type(command))
        std::fprintf(session.out, "ERROR tqe_ppd_write ioctl failed ret = %d \n", int(code));
    else
        std::fprintf(session.out, "IO CONTROL FAILED = 0x%x \n", unsigned(code));
}

// Sends one long request to the current device. Returns the reply block
// (the block sent for write-type requests), or nullptr after reporting a
// transport failure.
const std::uint8_t* send_long(Session& session, const RequestFields& fields) {
    // Runs the device probe if none has run yet, so table.current is filled in before it is read
    // below.
    probe_once(session);
    const DeviceTable& table = session.devices;
    std::uint8_t* request = session.blocks.request;

    fill_header(request, fields);
    // A write-type request uses its own block as the reply buffer, so the driver's status comes
    // back in the header just sent.
    std::uint8_t* reply = is_write_type(fields.command) ? request : session.blocks.reply;
    // Clearing the separate reply header means a reply the driver leaves untouched reads as status
    // 0 and value 0, not as the previous request's.
    if (reply != request) std::memset(reply, 0, kHeaderSize);

    // With no current device nothing is sent, and the failure is reported as an invalid handle,
    // just like a transport error.
    std::uint32_t code = kErrorInvalidHandle;
    if (table.current != kNoHandle) {
        const Transport& transport = session.transport;
        code = transport.ops->send(transport.context, table.current, request, reply, kLongBlockSize);
    }
    if (code == 0) return reply;

    // Kept so that last_system_error can return it when the transport has no last_error hook.
    session.last_system_error = code;
    report_transport_failure(session, fields.command, code);
    return nullptr;
}

std::int32_t read_word(Session& session, std::uint32_t command, std::uint32_t address, std::uint32_t& value) {
    const std::uint8_t* reply = send_long(session, {.command = command, .address = address, .size = kWordSize});
    if (reply == nullptr) return result::kFailed;
    value = get_u32(reply, kOffValue);
    return status_of(reply);
}

// A port reply counts only with status 0 and a port byte other than 0xFF.
std::int32_t port_from_reply(Session& session, const std::uint8_t* reply) {
    // Only the single byte at the value offset is the port; a nonzero status or a byte of 0xFF
    // fails.
    if (status_of(reply) == 0 && reply[kOffValue] != kNoPort) return reply[kOffValue];
    // The message shows the last system error, not the reply status, which this path never prints.
    std::fprintf(session.out, "IO CONTROL FAILED = 0x%x \n", unsigned(last_system_error(session)));
    return result::kFailed;
}

struct ShortBlock {
    // Aligned to 8 bytes and zero-filled, so a request built on the stack has a zero data area and
    // a reply buffer starts clean.
    alignas(8) std::uint8_t bytes[kShortBlockSize] = {};
};

// Opens device `device_number`, sends one short request into `reply` and
// closes the device. False when the number is out of range or the device
// does not open (silently), or when the transport fails (reported).
bool send_short(Session& session, int device_number, const RequestFields& fields, ShortBlock& reply) {
    // Checked before the open, so an out-of-range number never reaches the transport.
    if (device_number < 0 || device_number >= kDeviceCount) return false;
    const Transport& transport = session.transport;
    DeviceHandle handle = kNoHandle;
    const std::uint32_t open_code = transport.ops->open(transport.context, device_number, &handle);
    if (open_code != 0) {
        // An open failure is recorded for last_system_error but printed nowhere, unlike a send
        // failure.
        session.last_system_error = open_code;
        return false;
    }

    ShortBlock request;
    fill_header(request.bytes, fields);
    const std::uint32_t code = transport.ops->send(transport.context, handle, request.bytes, reply.bytes, kShortBlockSize);
    // The device is closed before the result is checked, so the handle is released on failure too.
    transport.ops->close(transport.context, handle);
    if (code == 0) return true;

    session.last_system_error = code;
    report_transport_failure(session, fields.command, code);
    return false;
}

}  // namespace

std::int32_t read_register(Session& session, std::uint32_t address, std::uint32_t& value) {
    return read_word(session, kCmdReadRegister, address, value);
}

std::int32_t send_word_write(Session& session, std::uint32_t command, std::uint32_t address, std::uint32_t value) {
    const std::uint8_t* reply =
        send_long(session, {.command = command, .address = address, .size = kWordSize, .value = value});
    return reply == nullptr ? result::kFailed : status_of(reply);
}

std::int32_t write_register(Session& session, std::uint32_t address, std::uint32_t value) {
    return send_word_write(session, kCmdWriteRegister, address, value);
}

std::int32_t read_flash_word(Session& session, std::uint32_t address, std::uint32_t& value) {
    return read_word(session, kCmdReadFlashWord, address, value);
}

std::int32_t run_test(Session& session, std::uint32_t test_id) {
    // The test id itself goes out as the command; no address, size or value is sent.
    const std::uint8_t* reply = send_long(session, {.command = test_id});
    return reply == nullptr ? result::kFailed : status_of(reply);
}

std::int32_t query_port_number(Session& session) {
    const std::uint8_t* reply = send_long(session, {.command = kCmdQueryPortNumber});
    return reply == nullptr ? result::kFailed : port_from_reply(session, reply);
}

std::int32_t query_port_number(Session& session, int device_number) {
    ShortBlock reply;
    if (!send_short(session, device_number, {.command = kCmdQueryPortNumber}, reply)) return result::kFailed;
    return port_from_reply(session, reply.bytes);
}

std::int32_t query_adapter_info(Session& session, int device_number, std::uint8_t* record) {
    if (record == nullptr) return result::kFailed;
    ShortBlock reply;
    const RequestFields fields = {
        .command = kCmdQueryAdapterInfo, .size = kAdapterInfoSize, .data_length = kAdapterInfoDataLength};
    if (!send_short(session, device_number, fields, reply)) return result::kFailed;
    const std::int32_t status = status_of(reply.bytes);
    // A nonzero status leaves the caller's buffer exactly as it was.
    if (status == 0) std::memcpy(record, reply.bytes + kOffData, kAdapterInfoSize);
    return status;
}

std::int32_t query_mac_address(Session& session, int device_number, std::uint8_t* mac) {
    if (mac == nullptr) return result::kFailed;
    ShortBlock reply;
    if (!send_short(session, device_number, {.command = kCmdQueryMacAddress, .size = kMacAddressSize}, reply)) return result::kFailed;
    // The MAC is copied from the value offset even when the reply status is nonzero, and that
    // status is dropped.
    std::memcpy(mac, reply.bytes + kOffValue, kMacAddressSize);
    return 0;
}

}  // namespace cv
