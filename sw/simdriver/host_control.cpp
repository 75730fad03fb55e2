#include "host_control.h"

namespace cvhost {
namespace {

constexpr char kRunningMutex[] = "cv_simhost_running";
constexpr char kStopEvent[] = "cv_simhost_stop";

}  // namespace

HostPresence::~HostPresence() {
    release();
    if (stop_ != nullptr) CloseHandle(stop_);
}

void HostPresence::release() {
    if (running_ == nullptr) return;
    ReleaseMutex(running_);
    CloseHandle(running_);
    running_ = nullptr;
}

// The stop event exists before the mutex shows a running host, so a stop
// asked for this host finds it; a stop left set for an earlier host that is
// still on its way out is cleared.
bool HostPresence::claim(std::string* error) {
    stop_ = CreateEventA(nullptr, TRUE, FALSE, kStopEvent);
    if (stop_ == nullptr) {
        *error = "cannot create the stop event (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    running_ = CreateMutexA(nullptr, TRUE, kRunningMutex);
    if (running_ == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (running_ != nullptr) CloseHandle(running_);
        running_ = nullptr;
        *error = "another simulator host is running";
        return false;
    }
    ResetEvent(stop_);
    return true;
}

bool host_running() {
    const HANDLE running = OpenMutexA(SYNCHRONIZE, FALSE, kRunningMutex);
    if (running == nullptr) return false;
    CloseHandle(running);
    return true;
}

StopResult stop_running_host(DWORD timeout_ms) {
    const HANDLE running = OpenMutexA(SYNCHRONIZE, FALSE, kRunningMutex);
    if (running == nullptr) return StopResult::kNoHost;
    const HANDLE stop = OpenEventA(EVENT_MODIFY_STATE, FALSE, kStopEvent);
    if (stop != nullptr) {
        SetEvent(stop);
        CloseHandle(stop);
    }
    // The mutex is let go when the host ends, or abandoned if it dies.
    const DWORD waited = WaitForSingleObject(running, timeout_ms);
    const bool ended = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    if (ended) ReleaseMutex(running);
    CloseHandle(running);
    return ended ? StopResult::kStopped : StopResult::kStillRunning;
}

}  // namespace cvhost
