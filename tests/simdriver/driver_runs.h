// What the driver tests share: the rig the fixture serves through the
// driver (driver_fixture.sh), runs of the shipped programs through the
// driver or through CV_NIC_SIM on that same rig, and control of the host
// and the driver service from inside the prefix.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"

namespace simdriver_test {

using cv::e2e::ProcessResult;

// How a program reaches the rig.
enum class Path {
    kDriver,     // CV_NIC_SIM unset: CreateFileA / DeviceIoControl, driver, host
    kSimulator,  // CV_NIC_SIM names the rig: the simulator inside the program
};

// The rig directory the host serves: driver_rig in the working directory.
std::filesystem::path driver_rig();

// Runs a program of the build's bin directory (name without ".exe") in
// `work_dir`, with `input` as its standard input (none when empty).
ProcessResult run_tool(const std::string& tool, const std::vector<std::string>& args, Path path,
                       const std::filesystem::path& work_dir, const std::string& input = {});

// Polls `condition` every 50 ms until it holds or `timeout` passes (for
// processes coming up or going down).
template <typename Condition>
bool poll_until(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Opens a device path as the request channel does; INVALID_HANDLE_VALUE
// when it does not open.
HANDLE open_device(int device_number);
// One long read_register request for the chip revision: 0 and the value
// read, or the call's error code.
DWORD read_chip_revision(HANDLE device, std::uint32_t* value);

// ---- host and driver ----

// Asks the running host to end (simhost --stop); true when one was stopped.
bool stop_host();

// A host started by a test, serving driver_rig(); its output goes to `log`.
// Unless killed it runs on after the test, as the fixture's host would
// (the fixture stops it).
class HostProcess {
public:
    explicit HostProcess(const std::filesystem::path& log);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // True once the host says it serves the rig (bounded wait).
    bool Serving() const { return serving_; }
    // Ends the host at once, as a crash would; waits until it is gone.
    void Kill();

private:
    PROCESS_INFORMATION info_{};
    bool serving_ = false;
};

// Runs "sc.exe" with `args` in the prefix; returns its output.
std::string service_control(const std::vector<std::string>& args);
// Whether the driver's service runs.
bool driver_running();
// Waits (bounded) until the driver's service is in `state` ("RUNNING",
// "STOPPED"); false if it never gets there.
bool wait_for_driver_state(const std::string& state);

}  // namespace simdriver_test
