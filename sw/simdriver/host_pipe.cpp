/*
 * Wraps the host's single instance of the driver's pipe. create makes it, accept waits for the
 * driver, read and write move whole messages, and drop_client frees the instance for the next
 * accept. The destructor closes the handle only when create succeeded.
 */
#include "host_pipe.h"

#include "simhost_protocol.h"

namespace cvhost {
namespace {

constexpr char kPipePath[] = "\\\\.\\pipe\\" CV_SIMHOST_PIPE_NAME;

}  // namespace

HostPipe::~HostPipe() {
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
}

bool HostPipe::create(std::string* error) {
    pipe_ = CreateNamedPipeA(kPipePath, PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                             PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, CV_HOST_MAX_MESSAGE,
                             CV_HOST_MAX_MESSAGE, 0, nullptr);
    if (pipe_ == INVALID_HANDLE_VALUE) {
        *error = std::string("cannot create ") + kPipePath + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

// ERROR_PIPE_CONNECTED means the client connected before this call, which still counts as
// connected.
bool HostPipe::accept() { return ConnectNamedPipe(pipe_, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED; }

bool HostPipe::read(std::uint8_t* buffer, DWORD capacity, DWORD* length) {
    *length = 0;
    return ReadFile(pipe_, buffer, capacity, length, nullptr) != FALSE;
}

bool HostPipe::write(const std::uint8_t* message, DWORD length) {
    DWORD written = 0;
    return WriteFile(pipe_, message, length, &written, nullptr) && written == length;
}

void HostPipe::drop_client() { DisconnectNamedPipe(pipe_); }

}  // namespace cvhost
