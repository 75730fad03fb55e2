// One simulator host at a time, stopped on request: the running host owns
// the named mutex "cv_simhost_running" for its whole life and waits on the
// named event "cv_simhost_stop", which `simhost --stop` sets before it
// waits for the mutex to be let go.
#pragma once

#include <windows.h>

#include <string>

namespace cvhost {

// The named objects of a running host.
class HostPresence {
public:
    HostPresence() = default;
    ~HostPresence();
    HostPresence(const HostPresence&) = delete;
    HostPresence& operator=(const HostPresence&) = delete;

    // Claims the running mutex and creates the stop event (cleared). Fails
    // when another host runs.
    bool claim(std::string* error);
    HANDLE stop_event() const { return stop_; }
    // Lets go of the running mutex (from the thread that claimed it): the
    // host is about to end.
    void release();

private:
    HANDLE running_ = nullptr;
    HANDLE stop_ = nullptr;
};

// Whether a host is running.
bool host_running();

enum class StopResult { kStopped, kNoHost, kStillRunning };

// Asks the running host to stop and waits up to `timeout_ms` for it to end.
StopResult stop_running_host(DWORD timeout_ms);

}  // namespace cvhost
