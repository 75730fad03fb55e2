#include "runner_fixture.h"

#include <cstring>
#include <utility>

#include "adapter_selection.h"
#include "console_input.h"
#include "device_table.h"
#include "request_block.h"
#include "temperature_monitor.h"
#include "transport.h"
#include "transport_sim.h"

namespace cv::runnertest {
namespace {

// The simulated transport, noting the test id of every test request sent.
std::vector<std::uint32_t> g_sent_tests;

std::uint32_t recording_send(DeviceHandle handle, const void* request, void* reply, std::uint32_t length) {
    std::uint32_t command = 0;
    std::memcpy(&command, static_cast<const std::uint8_t*>(request) + kOffCommand, sizeof command);
    if (cvsim::is_test_id(command)) g_sent_tests.push_back(command);
    return sim_transport().send(handle, request, reply, length);
}

const TransportOps& recording_transport() {
    static const TransportOps ops = [] {
        TransportOps copy = sim_transport();
        copy.send = recording_send;
        return copy;
    }();
    return ops;
}

}  // namespace

cvsim::RigSpec one_board_rig(std::uint32_t board_type) {
    cvsim::BoardSpec board;
    board.name = "board";
    board.board_type = board_type;
    cvsim::PortSpec port;
    port.device = 0;
    port.name = "Corvel Network Adapter";
    board.ports.push_back(port);
    cvsim::RigSpec spec;
    spec.boards.push_back(board);
    return spec;
}

void RunnerTest::start(const cvsim::RigSpec& spec, int device) {
    std::string error;
    auto rig = cvsim::make_rig(spec, &error);
    ASSERT_NE(rig, nullptr) << error;
    rig_ = rig.get();
    device_ = device;
    cvsim::set_active_rig_for_tests(std::move(rig));
    set_transport_for_tests(&recording_transport());
    reset_device_table_for_tests();
    reset_temperature_monitor_for_tests();
    set_last_system_error(0);
    set_console_input_for_tests([this] { return next_console_char(); });
    ASSERT_EQ(probe_devices(), 0);
    ASSERT_EQ(select_adapter(device), 0);
    rig_->reset_counters();
    g_sent_tests.clear();
}

void RunnerTest::TearDown() {
    set_console_input_for_tests({});
    set_transport_for_tests(nullptr);
    reset_device_table_for_tests();
    reset_temperature_monitor_for_tests();
    cvsim::set_active_rig_for_tests(nullptr);
    rig_ = nullptr;
}

int RunnerTest::next_console_char() {
    const std::size_t at = console_reads_++;
    return at < console_.size() ? static_cast<unsigned char>(console_[at]) : EOF;
}

std::vector<std::uint32_t> RunnerTest::sent_tests() const { return g_sent_tests; }

}  // namespace cv::runnertest
