#include "process_runner.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "process_spawn.h"

namespace cv::e2e {

namespace {

namespace fs = std::filesystem;

// Capture files get names of their own in one shared folder. Each is
// removed after reading; the folder stays, since under Wine a folder cannot
// be removed until the ended child's handles are gone, which lags its exit.
struct CaptureFiles {
    fs::path out;
    fs::path err;
};

CaptureFiles make_capture_files() {
    static std::atomic<unsigned> counter{0};
    static const std::string prefix = "run_" + std::to_string(std::random_device{}()) + "_";
    const fs::path dir = fs::temp_directory_path() / "cv_e2e_capture";
    fs::create_directories(dir);
    const std::string stem = prefix + std::to_string(counter++);
    return {.out = dir / (stem + ".out"), .err = dir / (stem + ".err")};
}

void remove_quietly(const CaptureFiles& files) {
    std::error_code ignored;
    fs::remove(files.out, ignored);
    fs::remove(files.err, ignored);
}

// A program that has not ended after this long is stopped and reported
// (Windows: a program under Wine can hang on its server).
constexpr std::uint32_t kTimeLimitMs = 120000;

// Exit status of the program run with its streams in `files`; throws when
// it could not be started or waited for.
std::uint32_t spawn_and_wait(const ProcessRequest& request, const CaptureFiles& files) {
    testsupport::SpawnRequest spawn;
    spawn.program = request.program;
    spawn.argv0 = request.argv0;
    spawn.args = request.args;
    spawn.env = request.env;
    spawn.working_dir = request.working_dir;
    spawn.stdin_file = request.stdin_file;
    spawn.stdout_file = files.out;
    if (!request.merge_streams) spawn.stderr_file = files.err;
    spawn.own_session = true;  // no controlling terminal: a question would wait there
    spawn.time_limit_ms = kTimeLimitMs;
    const testsupport::SpawnResult result = testsupport::spawn_and_wait(spawn);
    if (!result.ended) throw std::runtime_error(result.error);
    return result.status;
}

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ProcessResult run_process(const ProcessRequest& request) {
    const CaptureFiles files = make_capture_files();
    ProcessResult result{};
    try {
        result.status = spawn_and_wait(request, files);
        result.out = read_all(files.out);
        if (!request.merge_streams) result.err = read_all(files.err);
    } catch (...) {
        remove_quietly(files);
        throw;
    }
    remove_quietly(files);
    return result;
}

}  // namespace cv::e2e
