// What the driver tests share: the rig the fixture serves through the
// driver (driver_fixture.sh), runs of the shipped programs through the
// driver or through CV_NIC_SIM on that same rig, and control of the host
// and the driver service from inside the prefix.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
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
