// The Information fill against scripted exports and an in-memory registry.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_exports.h"
#include "fake_system.h"
#include "info_fill.h"
#include "system_device_queries.h"
#include "version_check.h"

namespace desk {
namespace {

using testing::AddInstance;

// Friendly names of registry instances 0, 1 and 2; lookups connect only where the found list and
// adapter table carry the same text.
constexpr const wchar_t* kFiberPort = L"Corvel 10G Fiber";
constexpr const wchar_t* kTwinPort0 = L"Corvel Twin 1G #0";
constexpr const wchar_t* kTwinPort1 = L"Corvel Twin 1G #1";

// Copies without a terminating zero; the zero-filled record ends the text, and the text must fit
// inside the record.
void PutText(std::vector<std::uint8_t>& record, std::size_t offset, const std::string& text) {
    std::memcpy(record.data() + offset, text.data(), text.size());
}

class InfoFillTest : public ::testing::Test {
protected:
    // The summary gives serial "MX7C0002" at 0x000, chip revision at 0x020 and board type at
    // 0x024. The four words at 0x130..0x13C become on_board_memory "256 MB DDR,4 MB QDR". Offset 4
    // of the board record holds 0x80000002.
    InfoFillTest() {
        PutText(exports.summary, 0x000, "MX7C0002");
        PutText(exports.summary, 0x020, "A2");
        PutText(exports.summary, 0x024, "Twin 1G");
        testing::PutU32(exports.summary, 0x130, 7);
        testing::PutU32(exports.summary, 0x134, 4);
        testing::PutU32(exports.summary, 0x138, 1);
        testing::PutU32(exports.summary, 0x13C, 7);
        testing::PutU32(exports.boardInfo, 4, 0x80000002u);

        input.library_loaded = true;
        // Each entry pairs a board label with a port name; two entries share "Board#MX7C0002", so
        // that board has two ports.
        input.found.entries[0] = {"Board#MX7A0001", "Corvel 10G Fiber"};
        input.found.entries[1] = {"Board#MX7C0002", "Corvel Twin 1G #0"};
        input.found.entries[2] = {"Board#MX7C0002", "Corvel Twin 1G #1"};
        input.found.count = 3;
        // Each entry is {port number, name}, and its index is the adapter index the exports
        // receive.
        input.adapters[0] = {0, "Corvel 10G Fiber"};
        input.adapters[1] = {0, "Corvel Twin 1G #0"};
        input.adapters[2] = {1, "Corvel Twin 1G #1"};

        // Registry instance k lines up with adapter index k; only instance 2 has a NetworkAddress
        // and its own IP address.
        AddInstance(reg, 0, kFiberPort, L"bus 1");
        AddInstance(reg, 1, kTwinPort0, L"bus 2 fn 0");
        AddInstance(reg, 2, kTwinPort1, L"bus 2 fn 1");
        reg.Set(testing::ClassKey(2), L"NetworkAddress", L"02AABBCCDDEE");
        reg.Set(testing::TcpipKey(2), L"IPAddress", L"10.1.1.2");
        // The Net source lists only twin port #1, so memory and interrupt texts exist for that
        // port alone, and it is member 0.
        devices.devices = {{L"Corvel Twin 1G #1",
                            {testing::MemoryDescriptor(0xFD000000, 0xFDFFFFFF),
                             testing::MemoryDescriptor(0xFC000000, 0xFC00FFFF)},
                            {testing::InterruptDescriptor(19)}}};
    }

    // Port -1 marks the board node, and the selected text is the board label.
    void SelectBoard(int slot, int device) {
        input.selection = {slot, -1, device};
        input.selected_text = L"Board#MX7C0002";
    }
    // The text is looked up among friendly names; the port-node test passes one with surrounding
    // spaces and it still matches.
    void SelectPort(int slot, int port, int device, const std::wstring& text) {
        input.selection = {slot, port, device};
        input.selected_text = text;
    }
    // Every fill writes into the same page, so a later fill shows which texts it leaves alone.
    InfoFillOutcome Fill() { return run_info_fill(input, exports, queries, messages, page); }

    testing::FakeExports exports;
    testing::FakeRegistry reg;
    testing::FakeNetDevices devices;
    SystemDeviceQueries queries{reg, devices};
    testing::RecordingMessages messages;
    InfoFillInput input;
    InfoTexts page;
};

// Device -1 means no adapter index. Either that or an unloaded library makes the fill return ran
// false without calling any export or changing the page.
TEST_F(InfoFillTest, NothingRunsWithoutAnAdapterIndexOrLibrary) {
    page.serial_number = L"previous";
    SelectBoard(1, -1);
    EXPECT_FALSE(Fill().ran);
    SelectBoard(1, 1);
    input.library_loaded = false;
    EXPECT_FALSE(Fill().ran);
    EXPECT_EQ(page.serial_number, L"previous");
    EXPECT_TRUE(exports.calls.empty());
}

// On the board node the board record, firmware and BIOS fill in, port texts become "N/A", and the
// memory and interrupt rows are hidden; link status is never asked.
TEST_F(InfoFillTest, BoardNodeShowsBoardFactsAndNoPortFacts) {
    page.version_warning = L"old warning";
    page.show_interrupt = page.show_memory = true;
    SelectBoard(1, 1);
    const auto outcome = Fill();
    ASSERT_TRUE(outcome.ran);
    EXPECT_EQ(page.serial_number, L"MX7C0002");
    EXPECT_EQ(page.board_type, L"Twin 1G");
    EXPECT_EQ(page.chip_revision, L"A2");
    EXPECT_EQ(page.board_revision, L"2147483650");  // unsigned
    EXPECT_EQ(page.on_board_memory, L"256 MB DDR,4 MB QDR");
    EXPECT_EQ(page.firmware_version, L"4.0.210");
    EXPECT_EQ(page.bios_version, L"1.2.3");
    // The board's last port in the found list gives the bus location.
    EXPECT_EQ(page.bus_location, L"bus 2 fn 1");
    for (const auto* text : {&page.ip_address, &page.network_address, &page.link_status, &page.port_number,
                             &page.driver_version, &page.hardware_mac}) {
        EXPECT_EQ(*text, L"N/A");
    }
    EXPECT_EQ(page.version_warning, L"");
    EXPECT_FALSE(page.show_interrupt);
    EXPECT_FALSE(page.show_memory);
    ASSERT_TRUE(outcome.cache_texts);
    // Cache texts come back in the outcome rather than on the page.
    EXPECT_EQ(outcome.cache_texts->instruction, L"Not enabled - OK");
    EXPECT_EQ(outcome.cache_texts->data, L"( Unknown )");
    EXPECT_EQ(exports.CallCount("GetLinkStatus"), 0);
}

TEST_F(InfoFillTest, BoardBusLocationFallsBackToTheInstanceNumberedLikeTheSlot) {
    // After relabelling, no found entry carries this board's label, so the location comes from
    // instance 0, the board's slot number.
    input.found.entries[1].board_label = input.found.entries[2].board_label = "Board#OTHER";
    SelectBoard(0, 1);
    Fill();
    EXPECT_EQ(page.bus_location, L"bus 1");  // instance 0 = the board slot

    // A found label without a registry instance leaves the location empty.
    input.found.entries[2] = {"Board#MX7C0002", "Unregistered port"};
    Fill();
    EXPECT_EQ(page.bus_location, L"");
}

TEST_F(InfoFillTest, PortNodeShowsThePortsFacts) {
    // Slot 1, port 1, device 2: adapters[2] gives port number 1, and the IP address shows because
    // linkStatus 0 reads as UP.
    SelectPort(1, 1, 2, L" Corvel Twin 1G #1 ");
    const auto outcome = Fill();
    EXPECT_EQ(outcome.port_number, 1);
    EXPECT_EQ(page.port_number, L"1");
    EXPECT_EQ(page.bus_location, L"bus 2 fn 1");
    EXPECT_EQ(page.ip_address, L"10.1.1.2");
    // Instance 2's NetworkAddress "02AABBCCDDEE" goes through format_network_address.
    EXPECT_EQ(page.network_address, L"02:AA:BB:CC:DD:EE");
    EXPECT_EQ(page.link_status, L"UP");
    EXPECT_EQ(page.driver_version, L"4.0.210.5 dated 6-1-2009");
    // Formatted from macText "021122001234".
    EXPECT_EQ(page.hardware_mac, L"02:11:22:00:12:34");
    EXPECT_EQ(page.version_warning, L"");
    // Both descriptors of the Net device, in lower case and joined by a newline.
    EXPECT_EQ(page.memory_ranges, L"fd000000-fdffffff\nfc000000-fc00ffff");
    EXPECT_EQ(page.interrupt, L"19");
    EXPECT_TRUE(page.show_interrupt);
    EXPECT_TRUE(page.show_memory);
    // The link is asked for the selected adapter, the MAC for the table index.
    EXPECT_EQ(exports.CallCount("GetLinkStatus(2)"), 1);
    EXPECT_EQ(exports.CallCount("GetMacAddr(2)"), 1);
}

// A text matching no instance or Net device leaves registry and resource texts at "N/A" or empty.
// GetMacAddr is still called for the selected device 0.
TEST_F(InfoFillTest, PortWithoutRegistryInstanceOrTableEntry) {
    SelectPort(0, 0, 0, L"Unknown port");
    Fill();
    EXPECT_EQ(page.port_number, L"0");
    EXPECT_EQ(page.bus_location, L"");
    EXPECT_EQ(page.ip_address, L"N/A");
    EXPECT_EQ(page.network_address, L"N/A");
    EXPECT_EQ(page.driver_version, L"N/A");
    EXPECT_EQ(page.version_warning, L"");
    EXPECT_EQ(page.memory_ranges, L"N/A");
    EXPECT_EQ(page.interrupt, L"N/A");
    EXPECT_EQ(exports.CallCount("GetMacAddr(0)"), 1);
}

// Two boards of one type label their ports alike: the selected port's own
// adapter-table entry gives the port number and the MAC address's device,
// not the first entry with that label. Without a matching entry of its own
// the first one named like it still counts.
TEST_F(InfoFillTest, PortNamedLikeAnotherBoardsPortUsesItsOwnTableEntry) {
    // A fourth adapter carries the same name as adapters[2]. Selecting device 3 takes its own
    // entry, port 5, and asks for MAC address 3.
    input.adapters[3] = {5, "Corvel Twin 1G #1"};
    SelectPort(1, 1, 3, kTwinPort1);
    EXPECT_EQ(Fill().port_number, 5);
    EXPECT_EQ(exports.CallCount("GetMacAddr(3)"), 1);
    EXPECT_EQ(exports.CallCount("GetMacAddr(2)"), 0);

    // With entry 3 cleared, the first adapter with that name, index 2, supplies port 1 and the MAC
    // device.
    input.adapters[3] = {};
    EXPECT_EQ(Fill().port_number, 1);
    EXPECT_EQ(exports.CallCount("GetMacAddr(2)"), 1);
}

struct DriverCase {
    const char* name;
    const wchar_t* driverVersion;
    const wchar_t* warning;
};

class InfoFillWarning : public InfoFillTest, public ::testing::WithParamInterface<DriverCase> {};

// The fixture's firmware reads 4.0.210 and is compared with instance 2's DriverVersion.
TEST_P(InfoFillWarning, ComparesTheBoardFirmwareWithTheDriver) {
    reg.Set(testing::ClassKey(2), L"DriverVersion", GetParam().driverVersion);
    SelectPort(1, 1, 2, kTwinPort1);
    Fill();
    EXPECT_EQ(page.version_warning, GetParam().warning);
}

// Parts are compared as numbers. Build 99 below 210 asks for a newer driver, and so does build 2
// even though "2" starts "210". Minor 1 above 0 asks for newer firmware.
INSTANTIATE_TEST_SUITE_P(Cases, InfoFillWarning,
                         ::testing::Values(DriverCase{"Same", L"4.0.210.5", L""},
                                           DriverCase{"OlderDriverBuild", L"4.0.99.1", kUpgradeDriverText},
                                           DriverCase{"NewerDriverMinor", L"4.1.3.0", kUpgradeFirmwareText},
                                           DriverCase{"ShorterBuild", L"4.0.2.0", kUpgradeDriverText}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfoFillTest, UnreadableDriverShowsNoWarningButAnUnopenedDeviceKeyAsksForADriver) {
    SelectPort(1, 1, 2, kTwinPort1);
    // Without a Driver value the class key is not reached, so the driver version is "N/A" and no
    // warning shows.
    reg.Erase(testing::DeviceKey(2), L"Driver");
    Fill();
    EXPECT_EQ(page.driver_version, L"N/A");
    EXPECT_EQ(page.version_warning, L"");

    // An instance whose device key does not open is named by its path and
    // shows the path as its driver version; the comparison then cannot
    // read the driver and asks for a driver upgrade.
    testing::FakeRegistry other;
    AddInstance(other, 0, kTwinPort1);
    // Only the device key goes; the Enum value still names the instance path.
    other.EraseKey(testing::DeviceKey(0));
    SystemDeviceQueries q{other, devices};
    InfoTexts texts;
    input.selected_text = testing::InstancePath(0);
    run_info_fill(input, exports, q, messages, texts);
    EXPECT_EQ(texts.driver_version, testing::InstancePath(0));
    EXPECT_EQ(texts.version_warning, kUpgradeDriverText);
}

// Status 1 shows "DOWN" and hides the IP address. A missing export also reads as DOWN and replaces
// a stale IP text with "N/A".
TEST_F(InfoFillTest, LinkDownOrUnavailableHidesTheIpAddress) {
    SelectPort(1, 1, 2, kTwinPort1);
    exports.linkStatus = 1;
    Fill();
    EXPECT_EQ(page.link_status, L"DOWN");
    EXPECT_EQ(page.ip_address, L"N/A");

    exports.missing.insert("GetLinkStatus");
    page.ip_address = L"stale";
    Fill();
    EXPECT_EQ(page.link_status, L"DOWN");
    EXPECT_EQ(page.ip_address, L"N/A");
}

// A negative result or a missing export gives "Bad Mac Address"; result 0 with an empty text gives
// "N/A".
TEST_F(InfoFillTest, MacAddressFailures) {
    SelectPort(1, 1, 2, kTwinPort1);
    exports.macResult = -1;
    Fill();
    EXPECT_EQ(page.hardware_mac, L"Bad Mac Address");

    exports.missing.insert("GetMacAddr");
    Fill();
    EXPECT_EQ(page.hardware_mac, L"Bad Mac Address");

    exports.missing.clear();
    exports.macResult = 0;
    exports.macText = "";
    Fill();
    EXPECT_EQ(page.hardware_mac, L"N/A");
}

// Link and MAC failures go to binding_failure in call order. The fill then carries on to the
// interrupt row and the cache texts.
TEST_F(InfoFillTest, FailuresInLinkAndMacStepsAreReportedAndTheFillGoesOn) {
    SelectPort(1, 1, 2, kTwinPort1);
    exports.failing = {"GetLinkStatus", "GetMacAddr"};
    const auto outcome = Fill();
    EXPECT_EQ(messages.binding, (std::vector<std::string>{"GetLinkStatus failed", "GetMacAddr failed"}));
    EXPECT_TRUE(messages.fill.empty());
    EXPECT_EQ(page.link_status, L"DOWN");
    EXPECT_EQ(page.hardware_mac, L"N/A");
    EXPECT_EQ(page.interrupt, L"19");
    EXPECT_TRUE(outcome.cache_texts);
}

// A failure in any other export goes to fill_failure and ends the fill with no cache texts. The
// page keeps the earlier serial although the summary has changed.
TEST_F(InfoFillTest, AFailureElsewhereEndsTheFillAndKeepsThePreviousTexts) {
    SelectBoard(1, 1);
    Fill();
    exports.failing = {"GetBoardInfo"};
    PutText(exports.summary, 0, "CHANGED!");
    const auto outcome = Fill();
    EXPECT_EQ(messages.fill, std::vector<std::string>{"GetBoardInfo failed"});
    EXPECT_FALSE(outcome.cache_texts);
    EXPECT_EQ(page.serial_number, L"MX7C0002");
}

// Missing exports write nothing, so their texts stay empty. The BIOS version is not asked either,
// though its export exists, and the cache texts still come back with an empty instruction text.
TEST_F(InfoFillTest, MissingExportsLeaveTheirTextsEmpty) {
    exports.missing = {"GetBoardInfo", "GetBoardFirmwareVersion"};
    SelectBoard(1, 1);
    const auto outcome = Fill();
    EXPECT_EQ(page.serial_number, L"");
    EXPECT_EQ(page.on_board_memory, L"");
    EXPECT_EQ(page.firmware_version, L"");
    EXPECT_EQ(page.bios_version, L"");
    EXPECT_EQ(exports.CallCount("GetBoardBiosVersion"), 0);
    ASSERT_TRUE(outcome.cache_texts);
    EXPECT_EQ(outcome.cache_texts->instruction, L"");
}

}  // namespace
}  // namespace desk
