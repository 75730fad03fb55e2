// The transport installed for this process, the one put in its place for a
// while, and the last system error code of the channel.
#include <optional>

#include "transport.h"

namespace cv {
namespace {

std::optional<Transport> g_installed;
std::optional<Transport> g_in_place;
std::uint32_t g_last_error = 0;

}  // namespace

void install_transport(Transport transport) { g_installed = transport; }

bool transport_installed() { return g_installed.has_value(); }

Transport installed_transport() { return g_installed ? *g_installed : no_adapter_transport(); }

Transport active_transport() { return g_in_place ? *g_in_place : installed_transport(); }

void use_transport(Transport transport) { g_in_place = transport; }

void use_transport(std::nullptr_t) { g_in_place.reset(); }

void set_transport_for_tests(Transport transport) { use_transport(transport); }

void set_transport_for_tests(std::nullptr_t) { use_transport(nullptr); }

std::uint32_t last_system_error() {
    const Transport active = active_transport();
    return active.ops->last_error != nullptr ? active.ops->last_error(active.context) : g_last_error;
}

void set_last_system_error(std::uint32_t code) { g_last_error = code; }

}  // namespace cv
