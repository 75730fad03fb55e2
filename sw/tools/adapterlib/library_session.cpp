#include "library_session.h"

#include <atomic>

#include "transport.h"
#include "transport_choice.h"

namespace cv {
namespace {

// A test's Session the exports work in instead of the library's own.
std::atomic<Session*> g_lent{nullptr};

// The library's own Session, built at the first export's call: over the
// transport the process installed, else the one CV_NIC_SIM asks for.
Session& own_session() {
    static Session session([] {
        if (!transport_installed()) install_transport_from_environment();
        return installed_transport();
    }());
    return session;
}

}  // namespace

Session& library_session() {
    Session* lent = g_lent.load();
    return lent != nullptr ? *lent : own_session();
}

void lend_library_session(Session* session) { g_lent.store(session); }

}  // namespace cv
