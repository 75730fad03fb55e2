#include "driver_runs.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "request_block.h"
#include "tool_location.h"

namespace simdriver_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kService[] = "cvsimdrv";
constexpr auto kStartTimeout = 60s;

std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

fs::path driver_rig() { return fs::current_path() / "driver_rig"; }

ProcessResult run_tool(const std::string& tool, const std::vector<std::string>& args, Path path,
                       const fs::path& work_dir, const std::string& input) {
    cv::e2e::ProcessRequest request;
    request.program = cv::e2e::tool_path(tool);
    request.argv0 = tool;
    request.args = args;
    request.working_dir = work_dir;
    request.env = {{"CV_NIC_SIM", path == Path::kSimulator ? std::optional(driver_rig().string()) : std::nullopt}};
    if (!input.empty()) {
        request.stdin_file = work_dir / "input.txt";
        std::ofstream(request.stdin_file, std::ios::binary) << input;
    }
    return cv::e2e::run_process(request);
}

HANDLE open_device(int device_number) {
    const std::string path = device_number == 0 ? "\\\\.\\CV_NIC" : "\\\\.\\CV_NIC" + std::to_string(device_number);
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       INVALID_HANDLE_VALUE);
}

DWORD read_chip_revision(HANDLE device, std::uint32_t* value) {
    std::uint8_t request[cv::kLongBlockSize] = {};
    std::uint8_t reply[cv::kLongBlockSize] = {};
    cv::put_u32(request, cv::kOffCommand, cv::kCmdReadRegister);
    cv::put_address(request, 0x06100008);
    cv::put_u32(request, cv::kOffSize, 4);
    cv::put_u32(request, cv::kOffSignature, cv::kBlockSignature);
    DWORD transferred = 0;
    if (!DeviceIoControl(device, cv::kIoctlCode, request, sizeof(request), reply, sizeof(reply), &transferred,
                         nullptr))
        return GetLastError();
    *value = cv::get_u32(reply, cv::kOffValue);
    return 0;
}

bool stop_host() {
    cv::e2e::ProcessRequest request;
    request.program = cv::e2e::tool_path("simhost");
    request.args = {"--stop"};
    return cv::e2e::run_process(request).status == 0;
}

HostProcess::HostProcess(const fs::path& log) {
    SECURITY_ATTRIBUTES inherit{.nLength = sizeof(inherit), .lpSecurityDescriptor = nullptr, .bInheritHandle = TRUE};
    const HANDLE out = CreateFileW(fs::absolute(log).wstring().c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = out;
    const std::wstring program = cv::e2e::tool_path("simhost").wstring();
    std::wstring line = L"simhost \"" + driver_rig().wstring() + L"\"";
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &info_);
    CloseHandle(out);
    if (!started) return;
    serving_ = poll_until(
        [&] {
            return file_text(log).find("simhost: serving") != std::string::npos ||
                   WaitForSingleObject(info_.hProcess, 0) == WAIT_OBJECT_0;
        },
        kStartTimeout);
    serving_ = serving_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

HostProcess::~HostProcess() {
    if (info_.hProcess != nullptr) CloseHandle(info_.hProcess);
    if (info_.hThread != nullptr) CloseHandle(info_.hThread);
}

void HostProcess::Kill() {
    if (info_.hProcess == nullptr) return;
    TerminateProcess(info_.hProcess, 9);
    WaitForSingleObject(info_.hProcess, INFINITE);
}

std::string service_control(const std::vector<std::string>& args) {
    cv::e2e::ProcessRequest request;
    request.program = "C:\\windows\\system32\\sc.exe";
    request.args = args;
    request.merge_streams = true;
    return cv::e2e::run_process(request).out;
}

bool driver_running() { return service_control({"query", kService}).find("RUNNING") != std::string::npos; }

bool wait_for_driver_state(const std::string& state) {
    return poll_until(
        [&] { return service_control({"query", kService}).find(state) != std::string::npos; }, kStartTimeout);
}

}  // namespace simdriver_test
