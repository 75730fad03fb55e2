#include "session.h"

#include <cstdarg>
#include <utility>

#include "transport.h"

namespace cv {

Session::Session() : Session(no_adapter_transport()) {}

Session::Session(Transport transport, std::FILE* out, std::FILE* err, std::filesystem::path folder)
    : transport(transport), out(out), err(err), folder(std::move(folder)) {}

std::filesystem::path Session::path_of(const std::filesystem::path& name) const {
    if (folder.empty() || name.is_absolute()) return name;
    return folder / name;
}

void print_error(const Session& session, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    print_error_on(session.out, session.err, format, arguments);
    va_end(arguments);
}

Session& legacy_session() {
    static Session session;
    return session;
}

void reset_process_state_for_tests() {
    Session& session = legacy_session();
    session.devices = DeviceTable{};
    session.progress.published.store({0, 0});
    session.progress.last_shown = 0;
    session.progress.listener = nullptr;
    session.progress.last_heard = -1;
    session.user_sector_flow = UserSectorFlowRecord{};
    session.last_system_error = 0;
}

}  // namespace cv
