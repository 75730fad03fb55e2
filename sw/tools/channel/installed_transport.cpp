// The transport installed for this process by its owner, and the channel's
// last system error of a Session.
#include <optional>

#include "session.h"
#include "transport.h"

namespace cv {
namespace {

// Written once by the owner at its start. The board claims compare a
// Session's transport with it: a Session on the installed transport reaches
// boards other programs see, one on another transport (a rehearsal's clone,
// a test's rig) a board of its own.
std::optional<Transport> g_installed;

}  // namespace

void install_transport(Transport transport) { g_installed = transport; }

bool transport_installed() { return g_installed.has_value(); }

Transport installed_transport() { return g_installed ? *g_installed : no_adapter_transport(); }

std::uint32_t last_system_error(const Session& session) {
    const Transport& transport = session.transport;
    return transport.ops->last_error != nullptr ? transport.ops->last_error(transport.context)
                                                : session.last_system_error;
}

}  // namespace cv
