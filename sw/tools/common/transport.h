// The only way to an adapter: open a device by number, send one request
// block, close. Two implementations fill the table of transport_ops.h: the
// Windows driver binding here and the simulated adapter, which the
// simulator library hands in through sim_transport().
#pragma once

#include <cstdint>

#include "transport_ops.h"

namespace cv {

// The transport of this process: on Windows the driver unless CV_NIC_SIM
// names a rig directory; elsewhere always the simulator. Chosen once.
const TransportOps& active_transport();

// The transport for a given value of CV_NIC_SIM (nullptr when unset): the
// driver on Windows unless the value names a rig directory, else the
// simulator. active_transport() makes this choice once per process.
const TransportOps& transport_for_environment(const char* sim_rig_directory);

// Puts `ops` in place of the automatic choice until called again (nullptr
// restores the automatic choice): a flow rehearsed on a simulated copy of a
// board runs on the copy's table. Tests call it as set_transport_for_tests.
void use_transport(const TransportOps* ops);
void set_transport_for_tests(const TransportOps* ops);

// The system error code of the most recent failed transport call
// (GetLastError on Windows with the driver; the channel's record otherwise).
std::uint32_t last_system_error();
void set_last_system_error(std::uint32_t code);

}  // namespace cv
