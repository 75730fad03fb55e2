/*
 * Builds the simulated rig the board tests run against and binds the fixture's Session to it.
 * four_port_board() describes one board, flash image included, and kFourPortReport is its expected
 * report. Each start() overload puts its configs into a RigConfig and calls activate(), which
 * makes the rig and points session_.transport at it. start() then probes the devices, selects
 * adapter 0 and zeroes the rig's counters. rig(), board(), poke(), poke_word() and traced_tests()
 * all go through rig_, so a test must call a start function before using them.
 */
#include "board_fixture.h"

#include "adapter_selection.h"
#include "expected_report.h"
#include "transport_sim.h"

namespace cv::boardtest {

// Its fields must follow four_port_board(): chip revision 2 with revision qualifier 3 reads "A2",
// and a data-cache check of 1 with control 0x8 reads "OK, But DISABLED!".
const std::string kFourPortReport = testsupport::board_report_text({
    .chip_revision = "A2",
    .board_type = "10 (Four 1G)",
    .memory_mhz = 150,
    .qdr = "8 MB, ECC Disabled",
    .dcache = "OK, But DISABLED!",
    .macs = {"00:0C:D7:00:10:01", "00:0C:D7:00:10:02", "00:0C:D7:00:10:03", "00:0C:D7:AB:CD:EF"},
});

cvsim::BoardConfig four_port_board() {
    cvsim::BoardConfig config;
    config.name = "four";
    config.board_type = 10;
    config.core_hz = 500000000;
    config.chip_revision = 2;
    config.mem_divider = 4;  // 25 MHz x 12 / 2
    config.ddr_control = 0x10;
    config.qdr_control = 0x0;
    config.icache_control = 0;
    config.dcache_control = 0x8;
    config.running_firmware = {3, 4, 120};
    config.image.serial = "MX7A0001";
    config.image.revision_qualifier = 3;
    config.image.cache_check = 1;
    config.image.crystal_mhz = 25;
    config.image.ddr_code = 7;
    config.image.qdr_code = 2;
    // The image's MAC slots are filled in this order, so slot 3 holds the last address.
    const char* macs[] = {"00:0C:D7:00:10:01", "00:0C:D7:00:10:02", "00:0C:D7:00:10:03",
                          "00:0C:D7:AB:CD:EF"};
    for (const char* text : macs) {
        cvsim::MacAddress mac;
        cvsim::parse_mac(text, &mac);
        config.image.macs.push_back(mac);
    }
    // The board gets a single port entry, on device 0 with slot 0's MAC, though the image holds
    // four MAC slots.
    cvsim::PortConfig port;
    port.device = 0;
    port.port_number = 0;
    port.mac = config.image.macs[0];
    port.name = "Corvel Four 1G Network Adapter";
    config.ports.push_back(port);
    return config;
}

void BoardTest::activate(const cvsim::RigConfig& config) {
    std::string error;
    auto rig = cvsim::make_rig(config, &error);
    // On failure make_rig's error text is shown and activate() returns at once, leaving rig_ and
    // the session's transport as they were.
    ASSERT_NE(rig, nullptr) << error;
    rig_ = std::move(rig);
    session_.transport = rig_transport(*rig_);
}

void BoardTest::start(const cvsim::BoardConfig& config) {
    cvsim::RigConfig rig_config;
    rig_config.boards.push_back(config);
    activate(rig_config);
    ASSERT_EQ(probe_devices(session_), 0);
    ASSERT_EQ(select_adapter(session_, 0), 0);
    // Zeroed after probing and selecting, so the rig's counters show only what the test itself
    // sends.
    rig_->reset_counters();
}

void BoardTest::start(const cvsim::BoardConfig& first, const cvsim::BoardConfig& second) {
    cvsim::RigConfig rig_config;
    rig_config.boards.push_back(first);
    rig_config.boards.push_back(second);
    // The copy of `second` is renamed and its ports moved to device 1, so they do not land on
    // device 0 beside the first board's.
    rig_config.boards[1].name = "second";
    for (cvsim::PortConfig& port : rig_config.boards[1].ports) port.device = 1;
    activate(rig_config);
    ASSERT_EQ(probe_devices(session_), 0);
    ASSERT_EQ(select_adapter(session_, 0), 0);
    rig_->reset_counters();
}

// The session gets a transport, but no probe or selection runs, so no adapter is selected.
void BoardTest::start_without_devices() { activate(cvsim::RigConfig{}); }

void BoardTest::poke(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    board().poke_flash(address, bytes.data(), bytes.size());
}

std::vector<std::uint32_t> BoardTest::traced_tests(int device) const {
    std::vector<std::uint32_t> ids;
    for (const cvsim::TraceEntry& entry : rig_->trace()) {
        // A negative device matches every device; only commands that are test ids are kept, in
        // trace order.
        if (cvsim::is_test_id(entry.command) && (device < 0 || entry.device == device))
            ids.push_back(entry.command);
    }
    return ids;
}

}  // namespace cv::boardtest
