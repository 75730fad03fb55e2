// The simulator host's end of the driver's pipe: one instance of
// \\.\pipe\cv_simhost in message mode, one client (the driver) at a time.
// Calls block; the host's main thread stops the serving thread by ending
// the process (host_control.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace cvhost {

class HostPipe {
public:
    HostPipe() = default;
    ~HostPipe();
    HostPipe(const HostPipe&) = delete;
    HostPipe& operator=(const HostPipe&) = delete;

    // Creates the pipe; fails when another host already serves it.
    bool create(std::string* error);
    // Waits for a client to connect; false on a failure of the pipe.
    bool accept();
    // Waits for the next request message of the connected client; false
    // when the client left or sent a message larger than `capacity`.
    bool read(std::uint8_t* buffer, DWORD capacity, DWORD* length);
    // Sends one reply message; false when the client is gone.
    bool write(const std::uint8_t* message, DWORD length);
    // Ends the connection so that the next client can connect.
    void drop_client();

private:
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
};

}  // namespace cvhost
