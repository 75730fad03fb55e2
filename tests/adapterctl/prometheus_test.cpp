// adapterctl metrics against the real Prometheus tools (Linux): promtool
// reads every kind of output the command writes, the alert rules pass
// their unit tests, the dashboard is valid JSON naming only metrics the
// command writes, a node exporter's textfile collector serves the file to
// a scrape, and a Prometheus server scraping it answers a query and fires
// an alert. The tools come from Debian's prometheus and
// prometheus-node-exporter packages (scripts/install-deps.sh); without
// them the tests are skipped, except in CI, where they fail.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "background_process.h"
#include "board_claim_lock.h"
#include "ctl_harness.h"
#include "exposition_reader.h"
#include "process_identity.h"

namespace cv::ctltest {
namespace {

using nlohmann::json;

// The monitoring files shipped with the source tree. The alert rules, their unit tests and the
// dashboard are all read from here, and promtool runs with this folder as its working directory so
// the relative names the rule tests hold resolve.
const fs::path kMonitoring = fs::path(CV_SOURCE_DIR) / "packaging" / "monitoring";

// The program `name` on PATH, or empty.
fs::path on_path(const std::string& name) {
    // An unset PATH gives an empty stream, so the loop never runs and the empty path comes back.
    // Folders are tried in PATH order and empty entries are skipped, so the first executable match
    // wins, as in a shell lookup.
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && ::access((fs::path(folder) / name).c_str(), X_OK) == 0) return fs::path(folder) / name;
    return {};
}

// Declares `variable` in the enclosing test body; FAIL() and GTEST_SKIP() return from that
// function, so the macro only works directly inside a test. Any CI variable, even an empty one,
// turns the skip into a failure, because FAIL() returns before the skip is reached.
#define REQUIRE_TOOL(variable, name)                                                                 \
    const fs::path variable = on_path(name);                                                         \
    if (variable.empty()) {                                                                          \
        if (std::getenv("CI") != nullptr) FAIL() << name << " is missing: scripts/install-deps.sh installs it"; \
        GTEST_SKIP() << name << " is not installed (scripts/install-deps.sh installs it)";          \
    }

// Runs `program` to completion in `dir`, with `input` as its standard input when one is given.
// promtool check metrics reads the exposition text from there.
e2e::ProcessResult run_tool(const fs::path& program, const std::vector<std::string>& args, const fs::path& dir,
                            const fs::path& input = {}) {
    e2e::ProcessRequest request;
    request.program = program;
    request.args = args;
    request.working_dir = dir;
    request.stdin_file = input;
    return e2e::run_process(request);
}

// ---- promtool check metrics on every kind of output --------------------------

enum class Rig { healthy, hot_and_corrupt, busy_board, hostile_name, no_adapter };

// `name` becomes the test's suffix and `layout` selects the CtlHarness rig. `rig` picks the change
// prepare() makes before the command runs.
struct OutputCase {
    const char* name;
    std::string layout;
    Rig rig;
};

// Edits the rig's description text in place, or removes the description. `held` is owned by the
// caller so a board lock taken here stays held while metrics runs; a lock local to this function
// would be released before the command looked. The fatal assertion inside `replace` returns only
// from the lambda, not from prepare.
void prepare(const CtlHarness& ctl, Rig rig, std::unique_ptr<SystemBoardLock>& held) {
    const fs::path description = ctl.rig() / "rig.txt";
    std::string text = file_bytes(description);
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    switch (rig) {
        case Rig::healthy: break;
        case Rig::hot_and_corrupt:
            replace("temperature 45", "temperature 90");
            // Corrupts one bit of the fiber board's flash, so that board's flash check fails in
            // the output.
            flip_bit(ctl.flash("fiber0.flash"), 0x3D0000);
            break;
        case Rig::busy_board:
            // Claims device 2's board lock in this process's name. The metrics run must still
            // succeed and produce a file promtool accepts while that board is busy.
            held = take_rig_board_lock(ctl.rig().string(), 2, {own_process_id(), "holder"},
                                       std::chrono::steady_clock::now())
                       .lock;
            ASSERT_NE(held, nullptr);
            break;
        // Invalid UTF-8 bytes together with a double quote and a backslash put escaping of label
        // values to the test.
        case Rig::hostile_name: replace("name Corvel 10G Fiber Network Adapter", "name \xFF\xFE\"\\x\xE9"); break;
        case Rig::no_adapter: text.clear(); break;
    }
    // Deleting the description, rather than leaving it empty, makes the rig fail to load, which
    // the test expects as status 4.
    if (rig == Rig::no_adapter) fs::remove(description);
    else write_bytes(description, text);
}

class PromtoolCheckMetrics : public testing::TestWithParam<OutputCase> {};

TEST_P(PromtoolCheckMetrics, AcceptsTheOutput) {
    REQUIRE_TOOL(promtool, "promtool");
    const CtlHarness ctl(GetParam().layout);
    std::unique_ptr<SystemBoardLock> held;
    prepare(ctl, GetParam().rig, held);
    const fs::path file = ctl.dir() / "corvel.prom";
    // A 50 ms claim wait keeps the busy-board case from stalling on the held lock.
    const CtlRun r = ctl.run({"metrics", "--output", file.string()}, {{"CV_BOARD_CLAIM_WAIT_MS", "50"}});
    // A rig that does not load: the driver cannot be reached (4).
    EXPECT_EQ(r.status, status_of(GetParam().rig == Rig::no_adapter ? 4 : 0)) << r.err;
    // The output file is fed to promtool on standard input. Lint warnings count too, because
    // promtool must print nothing at all.
    const e2e::ProcessResult check = run_tool(promtool, {"check", "metrics"}, ctl.dir(), file);
    EXPECT_EQ(check.status, 0u) << check.out << check.err << file_bytes(file);
    EXPECT_EQ(check.out + check.err, "") << file_bytes(file);
}

INSTANTIATE_TEST_SUITE_P(Outputs, PromtoolCheckMetrics,
                         testing::Values(OutputCase{"healthy_blades", "blades", Rig::healthy},
                                         OutputCase{"hot_and_corrupt", "gap", Rig::hot_and_corrupt},
                                         OutputCase{"busy_board", "gap", Rig::busy_board},
                                         OutputCase{"hostile_name", "gap", Rig::hostile_name},
                                         OutputCase{"no_adapter", "gap", Rig::no_adapter}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the alert rules and the dashboard -----------------------------------------

TEST(AlertRules, PassTheirUnitTests) {
    REQUIRE_TOOL(promtool, "promtool");
    // check rules validates the rule file's syntax and expressions, and test rules then runs the
    // unit tests that sit beside it.
    const e2e::ProcessResult check = run_tool(promtool, {"check", "rules", "corvel-adapter-alerts.yml"}, kMonitoring);
    EXPECT_EQ(check.status, 0u) << check.out << check.err;
    const e2e::ProcessResult test = run_tool(promtool, {"test", "rules", "corvel-adapter-alerts.test.yml"}, kMonitoring);
    EXPECT_EQ(test.status, 0u) << test.out << test.err;
}

// The corvel_adapter_... names a file uses.
std::set<std::string> metric_names_in(const std::string& text) {
    // Only lowercase letters and underscores are matched, so a name ends at the first character
    // outside those. The pattern is compiled once and reused across calls.
    static const std::regex name("corvel_adapter_[a-z_]+");
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) names.insert(it->str());
    return names;
}

// The dashboard must parse, carry the expected title and have panels. The test then checks one
// direction only: each name used by the dashboard or the rules must occur in the command's default
// standard output. Metrics that are written but used by neither file are not flagged.
TEST(Monitoring, TheDashboardIsJsonAndItAndTheRulesNameOnlyMetricsTheCommandWrites) {
    const std::string dashboard = file_bytes(kMonitoring / "corvel-adapter-dashboard.json");
    const json parsed = json::parse(dashboard, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << "not valid JSON";
    EXPECT_EQ(parsed["title"], "Corvel adapters");
    EXPECT_FALSE(parsed["panels"].empty());

    const CtlHarness ctl("gap");
    const CtlRun r = ctl.run({"metrics"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    std::set<std::string> written;
    for (const std::string& name : metric_names_in(r.out)) written.insert(name);
    for (const char* file : {"corvel-adapter-dashboard.json", "corvel-adapter-alerts.yml"})
        for (const std::string& name : metric_names_in(file_bytes(kMonitoring / file)))
            EXPECT_TRUE(written.count(name)) << file << " names " << name << ", which adapterctl metrics does not write";
}

// ---- a node exporter's textfile collector ----------------------------------------

// A port on 127.0.0.1 that nothing listens on now.
int free_local_port() {
    // Binding port 0 lets the kernel choose a free ephemeral port, which getsockname reads back.
    // The socket is closed so the server can bind the same port. The result is -1 when binding
    // fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : -1;
}

// The body of GET `path` from 127.0.0.1:`port`, or empty when none came.
std::string http_get(int port, const std::string& path) {
    // HTTP/1.0 makes the server close the connection after replying, so reading until recv returns
    // 0 collects the whole response. For example, "HTTP/1.0 200 OK\r\n…\r\n\r\nbody" yields
    // "body". Any other status gives an empty string, as does a failed connection.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(fd, request.data(), request.size(), 0) == ssize_t(request.size())) {
            char buffer[4096];
            for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) response.append(buffer, std::size_t(got));
        }
    }
    ::close(fd);
    const std::size_t body = response.find("\r\n\r\n");
    return response.rfind("HTTP/1.", 0) == 0 && response.find(" 200 ") < body ? response.substr(body + 4) : "";
}

// A server program on 127.0.0.1 at a free port, stopped when the test ends.
class LocalServer {
public:
    // The initialisers depend on declaration order: port_ comes before process_, so the listen
    // flag is built from an already chosen port. log_ also precedes process_, which sends its
    // output to that file.
    LocalServer(const fs::path& program, const std::string& listen_flag, std::vector<std::string> args,
                const fs::path& dir, const std::string& name)
        : port_(free_local_port()),
          log_(dir / (name + ".log")),
          process_(program, with_listen(listen_flag, port_, std::move(args)), {}, dir, log_) {}
    // Asks the server to stop; one that has not within five seconds is
    // killed by the process's own destructor.
    ~LocalServer() {
        // Sends SIGTERM, then polls every 10 ms until the process ends or five seconds pass.
        process_.send(SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!process_.ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Copying is deleted so exactly one object stops the server it started.
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // The first body of GET `path` that `wanted` accepts, within the wait;
    // empty when none did (the server's log then says why).
    std::string get_until(const std::string& path, const std::function<bool(const std::string&)>& wanted) {
        // Failed connections and non-200 replies return an empty body and are retried every 50 ms,
        // so this loop also waits out the server's start-up. It gives up early when the port is
        // invalid or the process has exited.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (port_ > 0 && !process_.ended() && std::chrono::steady_clock::now() < deadline) {
            const std::string body = http_get(port_, path);
            if (!body.empty() && wanted(body)) return body;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }
    int port() const { return port_; }
    std::string log() const { return file_bytes(log_); }

private:
    static std::vector<std::string> with_listen(const std::string& flag, int port, std::vector<std::string> args) {
        args.push_back(flag + "=127.0.0.1:" + std::to_string(port));
        return args;
    }

    int port_;
    fs::path log_;
    claimtest::BackgroundProcess process_;
};

// The node exporter with its textfile collector only, on `folder`.
std::unique_ptr<LocalServer> node_exporter(const fs::path& program, const fs::path& folder, const fs::path& dir) {
    // With the defaults and the exporter's own metrics disabled, a scrape holds only the textfile
    // series and the collector's own error gauge.
    return std::make_unique<LocalServer>(
        program, "--web.listen-address",
        std::vector<std::string>{"--collector.disable-defaults", "--collector.textfile",
                                 "--collector.textfile.directory=" + folder.string(), "--web.disable-exporter-metrics"},
        dir, "exporter");
}

TEST(NodeExporter, ServesTheAdaptersSeriesFromTheTextfileFolder) {
    REQUIRE_TOOL(exporter, "prometheus-node-exporter");
    const CtlHarness ctl("gap");
    const fs::path folder = ctl.dir() / "textfile";
    fs::create_directories(folder);
    // The file is written before the exporter starts, so its first successful scrape already holds
    // the series and any body is accepted.
    const CtlRun r = ctl.run({"metrics", "--output", (folder / "corvel.prom").string()});
    ASSERT_EQ(r.status, status_of(0)) << r.err;

    const std::unique_ptr<LocalServer> server = node_exporter(exporter, folder, ctl.dir());
    const std::string scraped = server->get_until("/metrics", [](const std::string&) { return true; });
    ASSERT_FALSE(scraped.empty()) << server->log();

    const std::vector<SeriesLine> s = read_exposition(scraped);
    // A zero scrape error means the collector parsed the file. The other values identify the rig's
    // two boards, devices 0 and 2, by their serials.
    EXPECT_EQ(series_value(s, "node_textfile_scrape_error"), 0) << scraped;
    EXPECT_EQ(series_value(s, "corvel_adapter_up"), 1);
    EXPECT_EQ(series_value(s, "corvel_adapter_temperature_celsius", {{"serial", "MX7A0001"}, {"device", "0"}}), 45);
    EXPECT_EQ(series_value(s, "corvel_adapter_flash_verify_ok", {{"serial", "CK5A0023"}, {"device_name", "CV_NIC2"}}), 1);
    EXPECT_EQ(series_value(s, "corvel_adapter_board_info", {{"serial", "CK5A0023"}, {"firmware", "3.4.120"}}), 1);
    EXPECT_EQ(series_value(s, "corvel_adapter_link_up", {{"device", "2"}, {"port", "0"}}), 1);
}

// A Prometheus server scraping that exporter every second with the alert
// rules loaded: the temperature answers a query, and a board whose flash
// fails its check raises the alert.
TEST(PrometheusServer, AnswersForTheTemperatureAndFiresTheFlashAlert) {
    REQUIRE_TOOL(exporter, "prometheus-node-exporter");
    REQUIRE_TOOL(prometheus, "prometheus");
    const CtlHarness ctl("gap");
    // Corrupts the fiber board, serial MX7A0001, so its flash check fails and the rule's alert
    // should name that serial.
    flip_bit(ctl.flash("fiber0.flash"), 0x50000);
    const fs::path folder = ctl.dir() / "textfile";
    fs::create_directories(folder);
    const CtlRun r = ctl.run({"metrics", "--output", (folder / "corvel.prom").string()});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    const std::unique_ptr<LocalServer> exporter_server = node_exporter(exporter, folder, ctl.dir());
    ASSERT_GT(exporter_server->port(), 0);
    // Scraping and evaluating every second keeps the waits below short. The rule file is named by
    // its absolute path, because Prometheus runs in the test folder.
    write_bytes(ctl.dir() / "prometheus.yml",
                "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                "rule_files:\n  - " + (kMonitoring / "corvel-adapter-alerts.yml").string() + "\n"
                "scrape_configs:\n  - job_name: corvel\n    static_configs:\n"
                "      - targets: ['127.0.0.1:" + std::to_string(exporter_server->port()) + "']\n");
    LocalServer server(prometheus, "--web.listen-address",
                       {"--config.file=" + (ctl.dir() / "prometheus.yml").string(),
                        "--storage.tsdb.path=" + (ctl.dir() / "tsdb").string()},
                       ctl.dir(), "prometheus");

    // The wait ends only once the second board's serial appears in the answer. Then both series,
    // one per board, must be present, each with the value 45, which the API gives as a string in a
    // pair with the timestamp.
    const std::string answer = server.get_until("/api/v1/query?query=corvel_adapter_temperature_celsius",
                                                [](const std::string& body) { return body.find("CK5A0023") != std::string::npos; });
    ASSERT_FALSE(answer.empty()) << server.log() << exporter_server->log();
    const json result = json::parse(answer)["data"]["result"];
    ASSERT_EQ(result.size(), 2u) << answer;
    for (const json& series : result) EXPECT_EQ(series["value"][1], "45") << series.dump();

    // The wait ends at the first alerts body that names the rule's alert. Then exactly one alert
    // must be listed: firing, for the corrupted board.
    const std::string alerts = server.get_until("/api/v1/alerts", [](const std::string& body) {
        return body.find("CorvelAdapterFlashVerificationFailed") != std::string::npos;
    });
    ASSERT_FALSE(alerts.empty()) << server.log();
    const json firing = json::parse(alerts)["data"]["alerts"];
    ASSERT_EQ(firing.size(), 1u) << alerts;
    EXPECT_EQ(firing[0]["labels"]["alertname"], "CorvelAdapterFlashVerificationFailed");
    EXPECT_EQ(firing[0]["labels"]["serial"], "MX7A0001");
    EXPECT_EQ(firing[0]["state"], "firing");
}

}  // namespace
}  // namespace cv::ctltest
