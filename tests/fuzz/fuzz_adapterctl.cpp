// Runs adapterctl in-process on a fresh simulated rig with a command line,
// adapter names and file names taken from the input, once with --json and
// once without.
//
// Input: one byte choosing the rig (the built-in one, the 10G Fiber board
// alone, no device, or ports on devices 1 and 3), then lines:
//   "name<d> TEXT"  the adapter name the driver reports for device d
//   "file NAME"     an empty file NAME in the working directory
//   "dir NAME"      a folder NAME in the working directory
//   anything else   one word of the command line (after "adapterctl")
//
// Checked: standard output is valid UTF-8; with --json it is exactly one
// JSON document (an object) with `schema`, `tool_version` and the exit
// status the program returned, and `error` exactly when that status is not
// 0; the status is one the documented table holds.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "program.h"
#include "session.h"

namespace {

using cv::fuzz::require;
using cv::fuzz::RigLayout;

constexpr RigLayout kLayouts[] = {RigLayout::kDefault, RigLayout::kFiberOnly, RigLayout::kNoDevices,
                                  RigLayout::kOddPorts};
constexpr std::size_t kMaxWords = 12;

const std::set<int> kDocumentedStatuses = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 13, 14,
                                           15, 16, 18, 20, 21, 23, 24, 25, 26, 27, 28, 29, 30, 31, 125};

// Length of the well-formed UTF-8 sequence at text[at], or 0 (written here
// rather than taken from adapterctl, which it checks).
std::size_t utf8_length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4                                   ? 4
                                                                                          : 0;
    if (length == 0 || at + length > text.size()) return 0;
    const unsigned char second = byte(at + 1);
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

bool is_utf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// Standard output of one adapterctl run in `session`, standard input and
// error on the null device meanwhile; the exit status.
int run_adapterctl(cv::Session& session, const std::vector<std::string>& words, std::string& out) {
    std::vector<std::string> args{"adapterctl"};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::fflush(stdout);
    std::fflush(stderr);
    const int saved[3] = {dup(0), dup(1), dup(2)};
    const int null_fd = open("/dev/null", O_RDWR);
    const int out_fd = open("adapterctl.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    require(null_fd >= 0 && out_fd >= 0, "cannot open the output files");
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(null_fd, 2);
    const int status = cv::ctl::adapterctl_main(session, int(args.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 0; fd < 3; ++fd) {
        if (saved[fd] >= 0) dup2(saved[fd], fd);
        else close(fd);
        if (saved[fd] >= 0) close(saved[fd]);
    }
    close(null_fd);
    close(out_fd);
    std::ifstream in("adapterctl.out", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out = bytes.str();
    return status;
}

std::string shown(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += "[" + word + "] ";
    return text;
}

void check_document(const std::string& out, int status, const std::string& what) {
    require(is_utf8(out), what + ": the document is not UTF-8");
    const nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
    require(!doc.is_discarded() && doc.is_object(), what + ": not exactly one JSON document:\n" + out);
    require(doc.contains("schema") && doc.contains("tool_version"), what + ": no schema or tool_version");
    require(doc.value("exit_status", -1) == status, what + ": exit_status is not the program's status");
    require(doc.contains("error") == (status != 0), what + ": error present exactly when the status is not 0");
}

// adapterctl asks its question on the controlling terminal: the fuzz run
// gives its own up, so that a question finds none (as in CI) and is
// refused instead of waiting for an answer on the terminal it started from.
void leave_the_controlling_terminal() {
    if (setsid() >= 0) return;  // a process group leader cannot: drop the terminal alone
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (terminal < 0) return;
    static_cast<void>(ioctl(terminal, TIOCNOTTY));
    close(terminal);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    leave_the_controlling_terminal();
    cv::fuzz::prepare_rigs();
    // Default logs and rehearsal folders land in the scratch directory.
    setenv("TMPDIR", cv::fuzz::scratch_directory().c_str(), 1);
    setenv("XDG_STATE_HOME", cv::fuzz::scratch_directory().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cv::fuzz::InputReader input(data, size);
    const RigLayout layout = kLayouts[input.byte() % 4];
    const std::string rest = input.rest();
    std::vector<std::string> words;
    std::vector<std::pair<int, std::string>> names;
    std::vector<std::pair<bool, std::string>> paths;  // folder?, name
    std::istringstream lines(rest);
    for (std::string line; std::getline(lines, line) && words.size() < kMaxWords;) {
        if (line.size() >= 6 && line.compare(0, 4, "name") == 0 && line[4] >= '0' && line[4] <= '3' && line[5] == ' ')
            names.emplace_back(line[4] - '0', line.substr(6, 255));
        else if (line.compare(0, 5, "file ") == 0 || line.compare(0, 4, "dir ") == 0)
            paths.emplace_back(line[0] == 'd', line.substr(line.find(' ') + 1));
        else
            words.push_back(line);
    }
    for (const bool json : {true, false}) {
        cv::fuzz::OneInput frame;
        cvsim::Rig& rig = cv::fuzz::fresh_rig(layout);
        for (const auto& [device, name] : names)
            if (cvsim::Port* port = rig.port(device)) port->name = name;
        for (const auto& [folder, name] : paths) {
            // Names the file system cannot hold are not adapterctl's to handle.
            if (name.empty() || name.find_first_of(std::string("/\0", 2)) != std::string::npos || name == "." ||
                name == "..")
                continue;
            std::error_code error;
            if (folder)
                std::filesystem::create_directory(name, error);
            else
                std::ofstream empty_file(name, std::ios::binary);
        }
        std::vector<std::string> args = words;
        if (json) args.insert(args.begin(), "--json");
        std::string out;
        const int status = run_adapterctl(frame.session(), args, out);
        const std::string what = shown(args) + "gives " + std::to_string(status);
        require(kDocumentedStatuses.count(status) == 1, what + ": a status the table does not hold");
        if (json)
            check_document(out, status, what);
        else
            require(is_utf8(out), what + ": the plain output is not UTF-8");
    }
    return 0;
}
