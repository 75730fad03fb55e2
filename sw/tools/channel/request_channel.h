// The driver request channel: one request block per operation, sent through
// the Session's transport. Long requests go to the Session's current device
// (probing first if no probe has run yet); by-number requests open the
// numbered device for the one request and close it again.
//
// Results are signed 32-bit: the driver's status (passed through), or -1 on
// a transport failure, which is reported on the Session's output.
#pragma once

#include <cstdint>

namespace cv {

struct Session;

// Long requests to the current device. The read operations store the
// reply's word in `value` whatever the status, and leave it unchanged on a
// transport failure.
[[nodiscard]] std::int32_t read_register(Session& session, std::uint32_t address, std::uint32_t& value);
[[nodiscard]] std::int32_t write_register(Session& session, std::uint32_t address, std::uint32_t value);
[[nodiscard]] std::int32_t read_flash_word(Session& session, std::uint32_t address, std::uint32_t& value);

// A write-type long request with command `command` and one word: what
// write_register and write_flash_word send.
[[nodiscard]] std::int32_t send_word_write(Session& session, std::uint32_t command, std::uint32_t address, std::uint32_t value);

// Asks the driver to run one hardware test; the result is the test's
// result code (the reply status), or -1 on a transport failure.
[[nodiscard]] std::int32_t run_test(Session& session, std::uint32_t test_id);

// Port number 0-254 of the current device, or -1 (reported) when the
// transport fails, the status is not 0 or the port byte is 0xFF.
[[nodiscard]] std::int32_t query_port_number(Session& session);

// By-number requests: device numbers 0-3 only; any other number, or a
// device that cannot be opened, gives -1 without a message.
[[nodiscard]] std::int32_t query_port_number(Session& session, int device_number);
// Copies the 264-byte adapter-information record into `record` only when
// the driver's status is 0; the result is that status.
[[nodiscard]] std::int32_t query_adapter_info(Session& session, int device_number, std::uint8_t* record);
// Copies the 6-byte MAC address into `mac`; 0 whatever the driver's status.
[[nodiscard]] std::int32_t query_mac_address(Session& session, int device_number, std::uint8_t* mac);

}  // namespace cv
