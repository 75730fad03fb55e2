// The only way to an adapter: open a device by number, send one request
// block, close. The shared code sends through its Session's transport; the
// owner at the edge chooses the process's transport (the Windows driver
// binding, a simulated rig), installs it and builds its Sessions over it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transport_ops.h"

namespace cv {

// Installs the transport of this process, the owner's choice from the
// environment (the board claims follow CV_NIC_SIM for it).
void install_transport(Transport transport);
bool transport_installed();
// The installed transport; the no-adapter transport until one is installed.
Transport installed_transport();

// A transport that reaches no adapter: every device is absent
// (kErrorFileNotFound), a request on any handle fails and waits return at
// once. The shared code runs on it when nothing was installed.
Transport no_adapter_transport();

// The system error code of the most recent failed transport call
// (GetLastError on Windows with the driver; the channel's record otherwise).
struct Session;
std::uint32_t last_system_error(const Session& session);

}  // namespace cv
