// The transport installed for this process, and the legacy Session's
// transport: the installed one, or the one put in its place for a while.
#include <optional>

#include "session.h"
#include "transport.h"

namespace cv {
namespace {

std::optional<Transport> g_installed;
bool g_in_place = false;

}  // namespace

void install_transport(Transport transport) {
    g_installed = transport;
    if (!g_in_place) legacy_session().transport = transport;
}

bool transport_installed() { return g_installed.has_value(); }

Transport installed_transport() { return g_installed ? *g_installed : no_adapter_transport(); }

Transport active_transport() { return legacy_session().transport; }

void use_transport(Transport transport) {
    g_in_place = true;
    legacy_session().transport = transport;
}

void use_transport(std::nullptr_t) {
    g_in_place = false;
    // Restores the installed transport, or no_adapter_transport when none was installed.
    legacy_session().transport = installed_transport();
}

void set_transport_for_tests(Transport transport) { use_transport(transport); }

void set_transport_for_tests(std::nullptr_t) { use_transport(nullptr); }

std::uint32_t last_system_error(const Session& session) {
    const Transport& transport = session.transport;
    // The transport's own last_error hook takes priority. Without one, the result is the code
    // stored in the Session by probe_devices or set_last_system_error.
    return transport.ops->last_error != nullptr ? transport.ops->last_error(transport.context)
                                                : session.last_system_error;
}

std::uint32_t last_system_error() { return last_system_error(legacy_session()); }

void set_last_system_error(std::uint32_t code) { legacy_session().last_system_error = code; }

}  // namespace cv
