// The only way to an adapter: open a device by number, send one request
// block, close. The shared code sends through the transport installed for
// this process; which one that is (the Windows driver binding, a simulated
// rig) the owner at the edge chooses and installs.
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

// The transport requests go through: the one put in place by
// use_transport, else the installed one.
Transport active_transport();

// Puts `transport` in place of the installed one until called again
// (nullptr puts the installed one back): a flow rehearsed on a simulated
// copy of a board runs on the copy's transport. Tests call it as
// set_transport_for_tests.
void use_transport(Transport transport);
void use_transport(std::nullptr_t);
void set_transport_for_tests(Transport transport);
void set_transport_for_tests(std::nullptr_t);

// A transport that reaches no adapter: every device is absent
// (kErrorFileNotFound), a request on any handle fails and waits return at
// once. The shared code runs on it when nothing was installed.
Transport no_adapter_transport();

// The system error code of the most recent failed transport call
// (GetLastError on Windows with the driver; the channel's record otherwise).
struct Session;
std::uint32_t last_system_error(const Session& session);
std::uint32_t last_system_error();
void set_last_system_error(std::uint32_t code);

}  // namespace cv
