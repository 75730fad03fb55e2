#include "library_session.h"

#include <atomic>

namespace cv {
namespace {

// A test's Session the exports work in instead of the library's own.
std::atomic<Session*> g_lent{nullptr};

}  // namespace

Session& library_session() {
    Session* lent = g_lent.load();
    return lent != nullptr ? *lent : legacy_session();
}

void lend_library_session(Session* session) { g_lent.store(session); }

}  // namespace cv
