/*
 * Builds Sessions and resolves their file names and failure texts against each Session's own
 * folder and streams rather than process-wide ones.
 */
#include "session.h"

#include <cstdarg>
#include <utility>

#include "transport.h"

namespace cv {

Session::Session() : Session(no_adapter_transport()) {}

Session::Session(Transport transport, std::FILE* out, std::FILE* err, std::filesystem::path folder)
    : transport(transport), out(out), err(err), folder(std::move(folder)) {}

std::filesystem::path Session::path_of(const std::filesystem::path& name) const {
    // An absolute name ignores the folder, because joining an absolute path onto a folder replaces
    // the folder anyway.
    if (folder.empty() || name.is_absolute()) return name;
    return folder / name;
}

void print_error(const Session& session, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    print_error_on(session.out, session.err, format, arguments);
    va_end(arguments);
}

}  // namespace cv
