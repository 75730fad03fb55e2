// One conformance suite, two adapters: the recording fake and the real
// simulator behind the simulated transport. Whatever the channel and the
// selection show to their callers must be the same on both.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adapter_selection.h"
#include "channel_fixture.h"
#include "session.h"
#include "request_block.h"
#include "request_channel.h"
#include "rig.h"
#include "transport_sim.h"

namespace cvtest {
namespace {

using Mac = std::array<std::uint8_t, 6>;

// One device to install: its device number, the port number its port query answers, its MAC, its
// adapter name, and the status test 15 returns on it.
struct DeviceSetup {
    int device;
    std::uint8_t port;
    Mac mac;
    std::string name;
    std::int32_t link_result;  // result code of test 15
};

// The one interface both adapters implement, so each conformance test runs unchanged on either.
// install must come before transport(), the fault calls and open_count.
class AdapterBackend {
public:
    virtual ~AdapterBackend() = default;
    // A fresh adapter with exactly these devices.
    virtual void install(const std::vector<DeviceSetup>& devices) = 0;
    // The transport that reaches it.
    virtual cv::Transport transport() = 0;
    // Tears the adapter down; the fixture calls it after every test.
    virtual void remove() = 0;
    // The Nth request from now fails in the transport with `error`.
    virtual void fail_request_at(std::uint64_t nth, std::uint32_t error) = 0;
    // Requests of `command` are answered with `status` and still carried out.
    virtual void answer_with_status(std::uint32_t command, std::int32_t status) = 0;
    // Opens that reached a device, used to check that requests with bad device numbers open
    // nothing.
    virtual std::uint64_t open_count() = 0;
};

// A small model of a driver over the fake: registers, ports, names.
class FakeBackend : public AdapterBackend {
public:
    // Every request to a present device is routed to answer(). The register map and the status
    // override start empty on each install.
    void install(const std::vector<DeviceSetup>& devices) override {
        reset_fake_driver();
        devices_ = devices;
        registers_.clear();
        status_command_ = 0;
        for (const DeviceSetup& d : devices) fake_driver().present[d.device] = true;
        fake_driver().respond = [this](int device, const std::uint8_t* in, std::uint8_t* out) {
            answer(device, in, out);
        };
    }
    cv::Transport transport() override { return fake_transport(); }
    void remove() override { reset_fake_driver(); }
    void fail_request_at(std::uint64_t nth, std::uint32_t error) override {
        fake_driver().fail_at = nth;
        fake_driver().fail_error = error;
    }
    // Only one command is overridden at a time; a later call replaces the earlier one.
    void answer_with_status(std::uint32_t command, std::int32_t status) override {
        status_command_ = command;
        status_ = status;
    }
    // The fake's opened list records every attempt, including opens of absent numbers, so only
    // opens of present devices are counted.
    std::uint64_t open_count() override {
        std::uint64_t opens = 0;
        for (int device : fake_driver().opened) opens += fake_driver().present[device] ? 1 : 0;
        return opens;
    }

private:
    // A device number not in the list is answered as the first installed device.
    const DeviceSetup& setup(int device) const {
        for (const DeviceSetup& d : devices_)
            if (d.device == device) return d;
        return devices_.front();
    }

    // Reads the command and address from the request block, carries the command out, then writes
    // the status word. Unwritten registers read as 0 because the map's operator[] inserts zero.
    void answer(int device, const std::uint8_t* in, std::uint8_t* out) {
        const std::uint32_t command = cv::get_u32(in, cv::kOffCommand);
        const std::uint32_t address = cv::get_u32(in, cv::kOffAddress);
        const DeviceSetup& d = setup(device);
        std::int32_t status = 0;
        switch (command) {
            case cv::kCmdReadRegister: cv::put_u32(out, cv::kOffValue, registers_[address]); break;
            case cv::kCmdWriteRegister: registers_[address] = cv::get_u32(in, cv::kOffValue); break;
            case cv::kCmdQueryPortNumber: out[cv::kOffValue] = d.port; break;
            case cv::kCmdQueryMacAddress: std::memcpy(out + cv::kOffValue, d.mac.data(), 6); break;
            case cv::kCmdQueryAdapterInfo:
                std::memset(out + cv::kOffData, 0, cv::kAdapterInfoSize);
                std::memcpy(out + cv::kOffData + cv::kAdapterNameOffset, d.name.c_str(), d.name.size());
                break;
            // Test 15 answers with the device's own link_result, so its result shows which device
            // got the request.
            case 15: status = d.link_result; break;
            default: break;
        }
        // The override is applied after the switch, so the command's effect still happens and only
        // its status is replaced.
        if (command == status_command_) status = status_;
        cv::put_u32(out, cv::kOffStatus, std::uint32_t(status));
    }

    std::vector<DeviceSetup> devices_;
    std::map<std::uint32_t, std::uint32_t> registers_;
    std::uint32_t status_command_ = 0;
    std::int32_t status_ = 0;
};

// The simulator: one board carrying every requested device as a port.
class SimBackend : public AdapterBackend {
public:
    // The flash image is built once, through a function-local static, and shared by every install.
    // All devices become ports of a single board. With no devices no board is added, leaving an
    // empty rig. rig_ keeps a raw pointer while the rig itself is handed to the active-rig slot.
    void install(const std::vector<DeviceSetup>& devices) override {
        static const std::vector<std::uint8_t> image = cvsim::build_image(cvsim::ImageConfig{});
        cvsim::BoardConfig board;
        for (const DeviceSetup& d : devices) {
            cvsim::PortConfig port;
            port.device = d.device;
            port.port_number = d.port;
            std::memcpy(port.mac.bytes, d.mac.data(), 6);
            port.name = d.name;
            port.set_result(15, d.link_result);
            board.ports.push_back(port);
        }
        auto rig = std::make_unique<cvsim::Rig>();
        if (!devices.empty()) {
            std::string error;
            ASSERT_GE(rig->add_board(board, cvsim::FlashStorage::in_memory(image.data()), &error), 0) << error;
        }
        rig_ = rig.get();
        cvsim::set_active_rig_for_tests(std::move(rig));
    }
    cv::Transport transport() override { return cv::sim_transport(); }
    // The pointer is cleared along with the active rig so no later call reaches a destroyed rig.
    void remove() override {
        rig_ = nullptr;
        cvsim::set_active_rig_for_tests(nullptr);
    }
    // plan_ accumulates every fault asked for in this test, and the whole plan is armed again
    // after each change.
    void fail_request_at(std::uint64_t nth, std::uint32_t error) override {
        plan_.fail_request_at(nth, 1, error);
        rig_->arm(plan_);
    }
    // perform is set so the simulator still carries the request out while answering with the given
    // status, matching the fake.
    void answer_with_status(std::uint32_t command, std::int32_t status) override {
        plan_.driver_status(command, status).perform = true;
        rig_->arm(plan_);
    }
    // Sums the rig's per-device open counts over every possible device number.
    std::uint64_t open_count() override {
        std::uint64_t opens = 0;
        for (int device = 0; device < cv::kDeviceCount; ++device) opens += rig_->open_count(device);
        return opens;
    }

private:
    cvsim::Rig* rig_ = nullptr;
    cvsim::FaultPlan plan_;
};

// A backend's test-name suffix and a factory making a fresh instance of it.
struct BackendChoice {
    const char* name;
    std::unique_ptr<AdapterBackend> (*make)();
};

const BackendChoice kBackends[] = {
    {"Fake", [] { return std::unique_ptr<AdapterBackend>(new FakeBackend); }},
    {"Simulator", [] { return std::unique_ptr<AdapterBackend>(new SimBackend); }},
};

const Mac kMac0 = {0x00, 0x0C, 0xD7, 0x00, 0x10, 0x01};
const Mac kMac1 = {0x02, 0x00, 0x00, 0x0A, 0x0B, 0x0C};
const Mac kMac2 = {0x00, 0x0C, 0xD7, 0x00, 0x20, 0x02};
const Mac kMac3 = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54};

// Port numbers equal device numbers here. Device 3 has a 255-character name and link result 1, so
// it is the one device whose test 15 answer differs.
const std::vector<DeviceSetup> kFourPorts = {
    {0, 0, kMac0, "Corvel 10G Fiber Network Adapter", 0},
    {1, 1, kMac1, "Corvel Quad 1G Network Adapter", 0},
    {2, 2, kMac2, "Corvel Quad 1G Network Adapter #2", 0},
    {3, 3, kMac3, std::string(255, 'n'), 1},
};

// Each test gets a new backend. TearDown removes the adapter so a simulator rig never outlives its
// test.
class ChannelConformance : public testing::TestWithParam<BackendChoice> {
protected:
    void SetUp() override { backend_ = GetParam().make(); }
    void TearDown() override { backend_->remove(); }
    // A fresh adapter with these devices, the test's Session sending to it.
    void install(const std::vector<DeviceSetup>& devices) {
        backend_->install(devices);
        session_.transport = backend_->transport();
    }

    std::unique_ptr<AdapterBackend> backend_;
    cv::Session session_;
};

// Each device is selected by name. Its port must match, and test 15 must return its own result, 1
// only for device 3.
TEST_P(ChannelConformance, ProbeAndSelectEveryPort) {
    install(kFourPorts);
    Output output;
    EXPECT_EQ(captured(output, [&] { return cv::probe_devices(session_); }), 0);
    EXPECT_EQ(session_.devices.count, 4);
    for (const DeviceSetup& d : kFourPorts) {
        int port = -1;
        const std::string name = cv::interface_name(d.device);
        EXPECT_EQ(captured(output, [&] { return cv::select_interface(session_, name.c_str(), &port); }), 0) << name;
        EXPECT_EQ(port, d.port);
        EXPECT_EQ(cv::run_test(session_, 15), d.link_result) << "test request goes to the selected device";
    }
    EXPECT_EQ(output.out + output.err, "");
}

// With devices 0 and 2 only, "CV_NIC1" is rejected. bind_adapter(1) names an absent device and
// falls back to device 0, so the current-device port query answers 0.
TEST_P(ChannelConformance, ProbeWithAGapKeepsDeviceNumbers) {
    install({kFourPorts[0], kFourPorts[2]});
    EXPECT_EQ(cv::probe_devices(session_), 0);
    EXPECT_EQ(session_.devices.count, 2);
    EXPECT_EQ(cv::find_interface(session_, "CV_NIC2"), 2);
    EXPECT_EQ(cv::find_interface(session_, "CV_NIC1"), -1);
    int port = -1;
    EXPECT_EQ(cv::select_interface(session_, "CV_NIC2", &port), 0);
    EXPECT_EQ(port, 2);
    EXPECT_EQ(cv::bind_adapter(session_, 1), 0);
    EXPECT_EQ(cv::query_port_number(session_), 0) << "index of an absent device binds adapter 0";
}

TEST_P(ChannelConformance, NoDevices) {
    install({});
    Output output;
    EXPECT_EQ(captured(output, [&] { return cv::select_interface(session_, "CV_NIC", nullptr); }), -1);
    EXPECT_EQ(output.out, "Could not find CORVEL_NIC Driver = 2 \n");
    EXPECT_EQ(output.err, "Device not found. Make sure driver is loaded. Exiting.\n");
    EXPECT_EQ(cv::bind_adapter(session_, 0), -1);
}

// Each record is prefilled with 0xEE so the name must come back NUL-terminated. For device 3 the
// name fills bytes 8..262 of the 264, leaving byte 263 for the terminator.
TEST_P(ChannelConformance, ByNumberQueries) {
    install(kFourPorts);
    for (const DeviceSetup& d : kFourPorts) {
        Mac mac{};
        EXPECT_EQ(cv::query_mac_address(session_, d.device, mac.data()), 0);
        EXPECT_EQ(mac, d.mac);
        EXPECT_EQ(cv::query_port_number(session_, d.device), d.port);
        std::array<std::uint8_t, 264> record;
        record.fill(0xEE);
        EXPECT_EQ(cv::query_adapter_info(session_, d.device, record.data()), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 8)), d.name);
    }
    EXPECT_FALSE(session_.devices.probed) << "by-number requests do not probe";
    const std::uint64_t opens = backend_->open_count();
    Mac mac{};
    // Device 4 and device -1 are refused without any open.
    EXPECT_EQ(cv::query_mac_address(session_, 4, mac.data()), -1);
    EXPECT_EQ(cv::query_port_number(session_, -1), -1);
    EXPECT_EQ(backend_->open_count(), opens);
}

// An absent device asked for by number fails with no output at all.
TEST_P(ChannelConformance, AbsentDeviceByNumberIsSilent) {
    install({kFourPorts[0]});
    Output output;
    EXPECT_EQ(captured(output, [&] { return cv::query_port_number(session_, 3); }), -1);
    EXPECT_EQ(output.out + output.err, "");
}

// The 0xFF port byte makes both select_interface and the by-number query fail, and the port is
// left untouched.
TEST_P(ChannelConformance, PortByteFFIsAFailure) {
    DeviceSetup no_port = kFourPorts[1];
    no_port.port = 0xFF;
    install({kFourPorts[0], no_port});
    ASSERT_EQ(cv::probe_devices(session_), 0);
    Output output;
    int port = -7;
    EXPECT_EQ(captured(output, [&] { return cv::select_interface(session_, "CV_NIC1", &port); }), -1);
    EXPECT_EQ(output.out, "IO CONTROL FAILED = 0x2 \n");  // the last failed open: device 2
    EXPECT_EQ(port, -7);
    EXPECT_EQ(captured(output, [&] { return cv::query_port_number(session_, 1); }), -1);
    EXPECT_EQ(output.out, "IO CONTROL FAILED = 0x2 \n");
}

// The register value written comes back on the next read, through the fake's map or the
// simulator's registers.
TEST_P(ChannelConformance, RegisterWriteThenRead) {
    install(kFourPorts);
    EXPECT_EQ(cv::write_register(session_, 0x00001000, 0x13572468), 0);
    std::uint32_t word = 0;
    EXPECT_EQ(cv::read_register(session_, 0x00001000, word), 0);
    EXPECT_EQ(word, 0x13572468u);
}

// Counting starts at the next request: with nth 2 the first read succeeds and the second fails,
// printing 1167 as 0x48f and leaving word unchanged. With nth 1 the very next write fails, and the
// write path prints the error in decimal with its own message.
TEST_P(ChannelConformance, TransportFailureOfTheNthRequest) {
    install(kFourPorts);
    ASSERT_EQ(cv::probe_devices(session_), 0);
    ASSERT_EQ(cv::write_register(session_, 0x00001000, 0x11111111), 0);

    backend_->fail_request_at(2, 1167);
    Output output;
    std::uint32_t word = 0xABCD;
    EXPECT_EQ(captured(output, [&] { return cv::read_register(session_, 0x00001000, word); }), 0);
    EXPECT_EQ(word, 0x11111111u);
    word = 0xABCD;
    EXPECT_EQ(captured(output, [&] { return cv::read_register(session_, 0x00001000, word); }), -1);
    EXPECT_EQ(output.out, "IO CONTROL FAILED = 0x48f \n");
    EXPECT_EQ(word, 0xABCDu);

    backend_->fail_request_at(1, 31);
    EXPECT_EQ(captured(output, [&] { return cv::write_register(session_, 0x00001000, 5); }), -1);
    EXPECT_EQ(output.out, "ERROR tqe_ppd_write ioctl failed ret = 31 \n");
    EXPECT_EQ(output.err, "");
}

// A nonzero driver status becomes the call's result, yet the value is still delivered because the
// request was carried out.
TEST_P(ChannelConformance, DriverStatusIsPassedThroughWithTheValue) {
    install(kFourPorts);
    ASSERT_EQ(cv::write_register(session_, 0x00001000, 0x2468ACE0), 0);
    backend_->answer_with_status(cv::kCmdReadRegister, 7);
    std::uint32_t word = 0;
    EXPECT_EQ(cv::read_register(session_, 0x00001000, word), 7);
    EXPECT_EQ(word, 0x2468ACE0u);
}

// With status 5 nothing is copied into the record: bytes 8 and 263 keep their 0xEE fill.
TEST_P(ChannelConformance, AdapterInfoWithStatusLeavesTheRecord) {
    install(kFourPorts);
    backend_->answer_with_status(cv::kCmdQueryAdapterInfo, 5);
    std::array<std::uint8_t, 264> record;
    record.fill(0xEE);
    EXPECT_EQ(cv::query_adapter_info(session_, 0, record.data()), 5);
    EXPECT_EQ(record[8], 0xEE);
    EXPECT_EQ(record[263], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Adapters, ChannelConformance, testing::ValuesIn(kBackends),
                         [](const testing::TestParamInfo<BackendChoice>& info) { return std::string(info.param.name); });

// ---- the simulator only ----

class SimulatedChannel : public testing::Test {
protected:
    // A fresh default rig is installed for every test and cleared again afterwards.
    void SetUp() override { cvsim::set_active_rig_for_tests(cvsim::make_default_rig()); }
    void TearDown() override { cvsim::set_active_rig_for_tests(nullptr); }
    cvsim::Rig& rig() { return cvsim::active_rig(); }

    cv::Session session_{cv::sim_transport()};
};

// Checks the block fields the simulator sees. A flash word read goes to device 0 as a 2088-byte
// request carrying command 50, the address and a size of 4. Register address 0x80000010 gets a
// high address word of all ones. The adapter info request to device 2 is 552 bytes with a 264-byte
// size and a 512-byte data length. The simulator rejects none of them.
TEST_F(SimulatedChannel, BlocksReachTheRigWithTheirLayout) {
    std::uint32_t word = 0;
    ASSERT_EQ(cv::read_flash_word(session_, 0x3E8000, word), 0);
    const cvsim::RequestRecord& read = rig().last_request();
    EXPECT_EQ(read.device, 0);
    EXPECT_EQ(read.length, 2088u);
    EXPECT_EQ(read.command(), 50u);
    EXPECT_EQ(read.address(), 0x3E8000u);
    EXPECT_EQ(read.size(), 4u);
    EXPECT_EQ(read.signature(), 0x545145u);

    ASSERT_EQ(cv::write_register(session_, 0x80000010, 9), 0);
    EXPECT_EQ(rig().last_request().address_high(), 0xFFFFFFFFu);

    std::array<std::uint8_t, 264> record{};
    ASSERT_EQ(cv::query_adapter_info(session_, 2, record.data()), 0);
    const cvsim::RequestRecord& info = rig().last_request();
    EXPECT_EQ(info.device, 2);
    EXPECT_EQ(info.length, 552u);
    EXPECT_EQ(info.size(), 264u);
    EXPECT_EQ(info.data_length(), 512u);
    EXPECT_EQ(rig().rejected_count(), 0u);
}

// A 2000 ms wait advances the rig's virtual clock by exactly 2,000,000 µs.
TEST_F(SimulatedChannel, WaitAdvancesTheVirtualClock) {
    const std::uint64_t before = rig().virtual_time_us();
    const cv::Transport sim = cv::sim_transport();
    sim.ops->wait_ms(sim.context, 2000);
    EXPECT_EQ(rig().virtual_time_us() - before, 2000000u);
}

// In the default rig device numbers and port numbers differ: device 2 reports port 1.
TEST_F(SimulatedChannel, DefaultRigOpensItsThreePorts) {
    EXPECT_EQ(cv::probe_devices(session_), 0);
    EXPECT_EQ(session_.devices.count, 3);
    int port = -1;
    EXPECT_EQ(cv::select_interface(session_, "CV_NIC2", &port), 0);
    EXPECT_EQ(port, 1);
}

// kNoHandle and handle 5 both fail with kErrorInvalidHandle, since neither names a device.
TEST_F(SimulatedChannel, SendOnAHandleThatIsNoDevice) {
    std::uint8_t block[552] = {};
    const cv::Transport sim = cv::sim_transport();
    EXPECT_EQ(sim.ops->send(sim.context, cv::kNoHandle, block, block, sizeof block), cv::kErrorInvalidHandle);
    EXPECT_EQ(sim.ops->send(sim.context, 5, block, block, sizeof block), cv::kErrorInvalidHandle);
}

}  // namespace
}  // namespace cvtest
