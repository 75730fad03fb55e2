/*
 * Prepares each runner test. start() builds a rig of one single-port board from a cached image and
 * makes it active. It then hooks the request interceptor and the scripted console, probes and
 * selects device 0, and clears the counters and the request record. The interceptor and console
 * callbacks are plain functions, so they reach the test through the file-level g_sent_tests and
 * active_fixture. TearDown removes the hooks in the reverse order of start() and drops the active
 * rig.
 */
#include "runner_fixture.h"

#include <map>
#include <memory>
#include <utility>

#include "adapter_selection.h"
#include "console_input.h"

namespace cv::runnertest {
namespace {

// The test id of every test request sent.
std::vector<std::uint32_t> g_sent_tests;

// Only commands the simulator counts as test ids are recorded; every other command is ignored.
void note_test_request(testsupport::InterceptedRequest& request) {
    if (cvsim::is_test_id(request.command)) g_sent_tests.push_back(request.command);
}

// The operator's console, answered from the running test's script.
RunnerTest* active_fixture = nullptr;

// With no fixture active, every read reports end of input, so a prompt cannot wait forever.
// Discarding does nothing because the script holds no pending input apart from what later reads
// take.
int scripted_read_char() { return active_fixture ? active_fixture->next_console_char() : kConsoleEndOfInput; }
void scripted_discard_pending() {}

const ConsoleInputOps kScriptedConsole{
    .name = "scripted",
    .read_char = scripted_read_char,
    .discard_pending = scripted_discard_pending,
};

cvsim::BoardConfig one_port_board(std::uint32_t board_type) {
    cvsim::BoardConfig board;
    board.name = "board";
    board.board_type = board_type;
    cvsim::PortConfig port;
    port.device = 0;
    port.name = "Corvel Network Adapter";
    board.ports.push_back(port);
    return board;
}

// Building an image hashes all 64 sectors, which is slow under Wine: each
// board type's image is built once and copied into every new rig.
const std::vector<std::uint8_t>& image_of(const cvsim::BoardConfig& board) {
    // Keyed by board type alone, so boards of the same type share one image for the life of the
    // test program.
    static std::map<std::uint32_t, std::vector<std::uint8_t>> images;
    auto found = images.find(board.board_type);
    if (found == images.end())
        found = images.emplace(board.board_type, cvsim::build_image(cvsim::image_config_for(board))).first;
    return found->second;
}

}  // namespace

void RunnerTest::start(std::uint32_t board_type) {
    const cvsim::BoardConfig board = one_port_board(board_type);
    auto rig = std::make_unique<cvsim::Rig>();
    std::string error;
    ASSERT_GE(rig->add_board(board, cvsim::FlashStorage::in_memory(image_of(board).data()), &error), 0) << error;
    // The raw pointer is taken before ownership moves into the active-rig slot, which keeps the
    // rig alive until TearDown clears it.
    rig_ = rig.get();
    cvsim::set_active_rig_for_tests(std::move(rig));
    testsupport::set_interceptor(note_test_request);
    active_fixture = this;
    set_console_input_for_tests(&kScriptedConsole);
    ASSERT_EQ(probe_devices(session_), 0);
    ASSERT_EQ(select_adapter(session_, 0), 0);
    // Probing and selecting send requests of their own. Clearing afterwards makes request_count
    // and sent_tests reflect only what the test itself causes.
    rig_->reset_counters();
    g_sent_tests.clear();
}

void RunnerTest::TearDown() {
    set_console_input_for_tests(nullptr);
    active_fixture = nullptr;
    testsupport::reset_interceptor();
    cvsim::set_active_rig_for_tests(nullptr);
    rig_ = nullptr;
}

int RunnerTest::next_console_char() {
    // Each read advances the counter even past the script's end, so console_reads counts every
    // read. Bytes come back as unsigned, so none can turn negative.
    const std::size_t at = console_reads_++;
    return at < console_.size() ? static_cast<unsigned char>(console_[at]) : kConsoleEndOfInput;
}

// Returns a copy, so a snapshot taken by a test is not changed by later requests.
std::vector<std::uint32_t> RunnerTest::sent_tests() const { return g_sent_tests; }

}  // namespace cv::runnertest
