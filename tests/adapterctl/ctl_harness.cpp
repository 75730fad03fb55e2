/*
 * Drives the built adapterctl and its helper tools (mkrig, romgen, bootgen) as child processes for
 * end-to-end tests. Rigs and images are made once per test program in a cache directory, keyed by
 * their arguments. They are then copied into each test's fresh directory, so a test changes only
 * its own copies. Every adapterctl run points CV_NIC_SIM at the copied rig and, unless the args
 * name one, at a log in the test directory. The outputs of --json and --progress=json runs are
 * also saved to a document folder for the schema check run after the tests.
 */
#include "ctl_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "platform_output.h"
#include "tool_location.h"
#include "work_dir.h"

namespace cv::ctltest {
namespace {

// The 64 KiB sector that changed_sectors compares in.
constexpr std::size_t kSectorBytes = 0x10000;

// One cache per test program: programs that share this harness run at once.
#ifndef CV_CTL_CACHE_NAME
#define CV_CTL_CACHE_NAME "adapterctl_cache"
#endif
fs::path cache_dir() { return fs::current_path() / "e2e_work" / CV_CTL_CACHE_NAME; }

// mkrig's rig made with `args` after its directory, once per test program.
fs::path made_rig(const std::vector<std::string>& args) {
    // Keyed by the exact, ordered argument vector: a later call with the same args returns the
    // cached rig without running mkrig again, so callers must copy it rather than change it.
    static std::map<std::vector<std::string>, fs::path> made;
    if (const auto found = made.find(args); found != made.end()) return found->second;
    // Rig directories are numbered by the cache's size at the time (rig_0, then rig_1, ...);
    // remove_all clears whatever an earlier run of the program left under that name.
    const fs::path rig = cache_dir() / ("rig_" + std::to_string(made.size()));
    fs::remove_all(rig);
    fs::create_directories(rig.parent_path());
    e2e::ProcessRequest request;
    request.program = e2e::tool_path("mkrig");
    request.args = {rig.string()};
    request.args.insert(request.args.end(), args.begin(), args.end());
    const e2e::ProcessResult result = e2e::run_process(request);
    // A failing mkrig fails the test, but the path is still cached and returned.
    EXPECT_EQ(result.status, 0u) << result.out << result.err;
    return made[args] = rig;
}

fs::path made_image(int type, const std::string& firmware) {
    // Keyed by type and firmware joined with an underscore, e.g. type 11 and firmware 3.5.0 give
    // image_11_3.5.0.
    static std::map<std::string, fs::path> made;
    const std::string key = std::to_string(type) + "_" + firmware;
    if (const auto found = made.find(key); found != made.end()) return found->second;
    const fs::path dir = cache_dir() / ("image_" + key);
    fs::remove_all(dir);
    fs::create_directories(dir);
    e2e::ProcessRequest request;
    request.program = e2e::tool_path("romgen");
    request.args = {"--type", std::to_string(type), "--firmware", firmware, "--dir", dir.string()};
    const e2e::ProcessResult result = e2e::run_process(request);
    EXPECT_EQ(result.status, 0u) << result.out << result.err;
    // The image is the first entry romgen left in its freshly emptied directory; if romgen left
    // nothing, an empty path is returned and nothing is cached.
    for (const auto& entry : fs::directory_iterator(dir)) return made[key] = entry.path();
    return {};
}

// The standard output of every --json run (and the standard error of every
// --progress=json run, as `extension` .progress), as it came, for the
// schema check (check_documents.py) that runs after the tests; the
// arguments beside it.
void collect_document(const std::string& out, const std::vector<std::string>& args,
                      const std::string& extension = ".json") {
    // A random number per process keeps the file names of programs that share the folder apart;
    // count numbers this process's documents 1, 2, ...
    static const std::string process = std::to_string(std::random_device{}());
    static int count = 0;
#ifdef CV_CTL_DOCUMENT_DIR
    const fs::path dir = CV_CTL_DOCUMENT_DIR;  // a test program of another folder
#else
    const fs::path dir = fs::current_path() / "e2e_work" / "adapterctl_documents";
#endif
    std::error_code error;
    // The error_code form keeps a failure to create the folder from throwing.
    fs::create_directories(dir, error);
    const std::string name = process + "-" + std::to_string(++count);
    write_bytes(dir / (name + extension), out);
    std::string joined;
    // Arguments are joined by single spaces, e.g. {"--json", "list"} becomes "--json list".
    for (const std::string& arg : args) joined += (joined.empty() ? "" : " ") + arg;
    write_bytes(dir / (name + ".args"), joined);
}

// Accepts both the joined form --progress=json and the two-argument form --progress json.
bool asks_progress_json(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--progress=json" || (args[i] == "--progress" && i + 1 < args.size() && args[i + 1] == "json"))
            return true;
    return false;
}

}  // namespace

std::uint32_t status_of(int code) { return e2e::exit_status(code); }

CtlHarness::CtlHarness(const std::string& layout) : dir_(e2e::fresh_test_dir()) {
    // The recursive copy brings every board's flash file into rig/ of the fresh directory.
    fs::copy(made_rig({"--layout", layout}), rig(), fs::copy_options::recursive);
}

CtlHarness::CtlHarness(const RigBoards& boards) : dir_(e2e::fresh_test_dir()) {
    std::vector<std::string> args;
    // Each board string becomes its own --board pair, so the cache key is the whole ordered board
    // list.
    for (const std::string& board : boards.boards) args.insert(args.end(), {"--board", board});
    fs::copy(made_rig(args), rig(), fs::copy_options::recursive);
}

CtlRun CtlHarness::run(const std::vector<std::string>& args, const std::vector<e2e::EnvChange>& env,
                       const std::string& input) const {
    e2e::ProcessRequest request;
    request.program = e2e::tool_path("adapterctl");
    // The run's log stays in the test's directory, not the temporary one.
    const bool own_log = std::find(args.begin(), args.end(), "--log") != args.end();
    if (!own_log) request.args = {"--log", (dir_ / "adapterctl.log").string()};
    request.args.insert(request.args.end(), args.begin(), args.end());
    request.env = env;
    // Appended after the caller's changes, so CV_NIC_SIM always names this test's rig.
    request.env.push_back({"CV_NIC_SIM", rig().string()});
    request.working_dir = dir_;
    // An empty input sets no standard input file at all.
    if (!input.empty()) {
        request.stdin_file = dir_ / "stdin.txt";
        write_bytes(request.stdin_file, input);
    }
    const e2e::ProcessResult result = e2e::run_process(request);
    // The --json check looks at the caller's args, while the recorded arguments are request.args,
    // which include the prepended --log.
    if (std::find(args.begin(), args.end(), "--json") != args.end()) collect_document(result.out, request.args);
    if (asks_progress_json(args)) collect_document(result.err, request.args, ".progress");
    // doc stays null here; only json() parses it.
    return {result.out, result.err, result.status, nullptr};
}

CtlRun CtlHarness::json(const std::vector<std::string>& args, const std::vector<e2e::EnvChange>& env) const {
    std::vector<std::string> with_json{"--json"};
    with_json.insert(with_json.end(), args.begin(), args.end());
    CtlRun run_result = run(with_json, env);
    // Parsing with exceptions off yields a discarded value for output that is not one document,
    // which the next line reports.
    run_result.doc = nlohmann::json::parse(run_result.out, nullptr, false);
    EXPECT_FALSE(run_result.doc.is_discarded()) << "not one JSON document:\n" << run_result.out << run_result.err;
    return run_result;
}

fs::path CtlHarness::image(int type, const std::string& firmware, const fs::path& directory) const {
    const fs::path source = made_image(type, firmware);
    fs::create_directories(directory);
    const fs::path target = directory / source.filename();
    // Overwriting lets a test call image() again into the same folder.
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target;
}

void CtlHarness::bootrom_files(int type) const {
    e2e::ProcessRequest request;
    request.program = e2e::tool_path("bootgen");
    request.args = {"--type", std::to_string(type), "--dir", dir_.string()};
    const e2e::ProcessResult result = e2e::run_process(request);
    EXPECT_EQ(result.status, 0u) << result.out << result.err;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string lf_lines(std::string text) {
    // Erases only the CR of each CR LF pair and resumes at the same index, which now holds the LF;
    // a lone CR is kept.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
}

void flip_bit(const fs::path& path, std::uint32_t address) {
    std::string bytes = file_bytes(path);
    // at() throws std::out_of_range for an address past the file's end.
    bytes.at(address) = char(bytes.at(address) ^ 1);
    write_bytes(path, bytes);
}

std::vector<int> changed_sectors(const std::string& before, const std::string& after) {
    std::vector<int> sectors;
    // Sectors are counted from before's size, so both contents must be at least that long; 4 MiB
    // gives sectors 0 to 63.
    for (std::size_t s = 0; s * kSectorBytes < before.size(); ++s)
        if (before.compare(s * kSectorBytes, kSectorBytes, after, s * kSectorBytes, kSectorBytes) != 0)
            sectors.push_back(int(s));
    return sectors;
}

}  // namespace cv::ctltest
