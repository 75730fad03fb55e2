// The ROM controller's write instructions: write enable and the chip's
// status register.
#pragma once

#include <cstdint>

namespace cv {

struct Session;

// Write enable, then writes `value` to the chip's status register and waits
// until the chip is ready; 0 or -1 (also when a request of it failed). Takes
// no lock.
[[nodiscard]] std::int32_t write_flash_status(Session& session, std::uint32_t value);

// Address bytes 0, the write-enable instruction and the wait for it; the
// wait's result (an instruction that did not reach the controller shows
// there too).
[[nodiscard]] std::int32_t send_write_enable(Session& session);

}  // namespace cv
