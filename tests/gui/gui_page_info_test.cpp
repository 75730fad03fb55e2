// The Information page on the rig, with the adapter driver's registry
// instances written by the test into the Wine prefix's registry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui_page_fixture.h"
#include "page_info.h"
#include "resource.h"
#include "system_device_queries.h"

namespace {

using gui::DeskHarness;

// The driver's service key. RemoveInstances deletes its whole tree, which also takes the Enum key
// below it.
constexpr const wchar_t* kServiceKey = L"SYSTEM\\CurrentControlSet\\Services\\RIR2UZO";
// WriteInstance stores each instance's device path here, as a value named by the instance number,
// so "1" maps to PCI\VEN_CVTEST\1.
constexpr const wchar_t* kEnumKey = L"SYSTEM\\CurrentControlSet\\Services\\RIR2UZO\\Enum";
// Instance n's device key is this root plus "\n". It holds FriendlyName, LocationInformation and
// the Driver value that leads on to the class key.
constexpr const wchar_t* kDeviceRoot = L"SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_CVTEST";
// Instance n's driver key is this key plus "\000n", the same path that the Driver value names
// relative to the Class key.
constexpr const wchar_t* kClassKey = L"SYSTEM\\CurrentControlSet\\Control\\Class\\{cv-test-class}";
// Ends in a backslash so an interface id such as {cv-test-if-0} can be appended directly. The
// interface keys below it are deleted one by one, never this prefix itself.
constexpr const wchar_t* kServicesKey = L"SYSTEM\\CurrentControlSet\\Services\\";

// One registry instance of the adapter driver.
struct Instance {
    // A single digit as text. It serves as the Enum value name, the device subkey and, after
    // "000", the driver subkey, so only 0 to 9 give four-digit driver keys.
    const wchar_t* number;
    std::wstring friendlyName;
    const wchar_t* location;
    const wchar_t* driverVersion;
    const wchar_t* networkAddress;  // nullptr: not set
    // Written as REG_MULTI_SZ holding this one address.
    const wchar_t* ipAddress;
};

// Creates the key if it is missing; the ASSERT leaves the function early when that fails. Then
// writes the text with its terminator.
void SetText(const std::wstring& key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    // The size includes the terminators. "ab" as REG_SZ is 3 wide chars, or 6 bytes; as
    // REG_MULTI_SZ it gets a second null, making 8 bytes, which ends the list.
    std::wstring data = text;
    data.push_back(L'\0');
    if (type == REG_MULTI_SZ) data.push_back(L'\0');
    RegSetValueExW(handle, name, 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() * sizeof(wchar_t)));
    RegCloseKey(handle);
}

// Writes one instance as a chain of keys, each naming the next. For number "1": the Enum value
// points to the device key; the device's Driver value is {cv-test-class}\0001; that driver key's
// NetCfgInstanceId {cv-test-if-1} picks the Tcpip parameters key holding IPAddress.
void WriteInstance(const Instance& i) {
    const std::wstring path = std::wstring(L"PCI\\VEN_CVTEST\\") + i.number;
    const std::wstring device = std::wstring(kDeviceRoot) + L"\\" + i.number;
    const std::wstring driver = std::wstring(L"{cv-test-class}\\000") + i.number;
    const std::wstring driverKey = std::wstring(kClassKey) + L"\\000" + i.number;
    const std::wstring netCfg = std::wstring(L"{cv-test-if-") + i.number + L"}";
    SetText(kEnumKey, i.number, path);
    SetText(device, L"FriendlyName", i.friendlyName);
    SetText(device, L"LocationInformation", i.location);
    SetText(device, L"Driver", driver);
    SetText(driverKey, L"NetCfgInstanceId", netCfg);
    SetText(driverKey, L"DriverVersion", i.driverVersion);
    SetText(driverKey, L"DriverDate", L"5-14-2009");
    // Leaving NetworkAddress out is the case that SecondPortOfATwinBoard expects to read "N/A" for
    // port 0.
    if (i.networkAddress != nullptr) SetText(driverKey, L"NetworkAddress", i.networkAddress);
    SetText(kServicesKey + netCfg + L"\\Parameters\\Tcpip", L"IPAddress", i.ipAddress, REG_MULTI_SZ);
}

// Deletes the three roots and the interface keys of instances 0 to 2, which are exactly the
// numbers SetUpTestSuite writes. The results are ignored, so keys that are already gone do no
// harm. It runs both before writing, to clear keys left by an earlier run, and after the suite.
void RemoveInstances() {
    for (const wchar_t* key : {kServiceKey, kDeviceRoot, kClassKey}) RegDeleteTreeW(HKEY_LOCAL_MACHINE, key);
    for (const wchar_t* n : {L"0", L"1", L"2"}) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kServicesKey) + L"{cv-test-if-" + n + L"}").c_str());
    }
}

// The "Net" devices the test machine does not have: the Fiber port with
// two memory ranges and two interrupts.
class RigNetDevices : public desk::NetDeviceSource {
public:
    // Fills the NetDeviceSource callbacks with capture-less lambdas. The context is null because
    // the static helpers keep no state.
    RigNetDevices()
        : NetDeviceSource{.context = nullptr,
                          .device_names = [](void*, std::size_t) { return Names(); },
                          .resource_data = [](void*, int member, int type, std::size_t limit) {
                              return Resources(member, type, limit);
                          }} {}

private:
    // Device 1 carries the Fiber port's name, and it is the only member that Resources answers
    // for.
    static std::vector<std::wstring> Names() { return {L"Other NIC", pages::kFiberPort}; }
    // Any member other than 1, or any other resource type, gives an empty list. The result is cut
    // to `limit` records, so a limit of 1 yields only the first memory range or interrupt.
    static std::vector<std::vector<std::uint8_t>> Resources(int member, int type, std::size_t limit) {
        if (member != 1) return {};
        std::vector<std::vector<std::uint8_t>> data;
        if (type == desk::kResourceMemory) data = {Memory(0xFD000000, 0xFDFFFFFF), Memory(0xFC000000, 0xFC00FFFF)};
        if (type == desk::kResourceInterrupt) data = {Interrupt(17), Interrupt(18)};
        if (data.size() > limit) data.resize(limit);
        return data;
    }
    // Stores v little-endian at `at`: 0xFD000000 written at offset 8 gives bytes 8..11 of 00 00 00
    // FD.
    static void Put(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
        for (int b = 0; b < 4; ++b) d[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(v >> (8 * b));
    }
    // A 32-byte record with its start at offset 8 and its end at offset 16. The port test expects
    // the first one shown as FD000000-FDFFFFFF.
    static std::vector<std::uint8_t> Memory(std::uint32_t base, std::uint32_t end) {
        std::vector<std::uint8_t> d(32, 0);
        Put(d, 8, base);
        Put(d, 16, end);
        return d;
    }
    // A 20-byte record with the IRQ at offset 12. Of the two records, only the first (17) is
    // expected on the page.
    static std::vector<std::uint8_t> Interrupt(std::uint32_t irq) {
        std::vector<std::uint8_t> d(20, 0);
        Put(d, 12, irq);
        return d;
    }
};

class InfoPageTest : public testing::Test {
protected:
    // Runs once per suite. The returned rig path is kept so that the port test can compute the
    // firmware text the rig currently holds.
    static void SetUpTestSuite() {
        rig = pages::UsePagesRig();
        RemoveInstances();
        // The Fiber firmware is 3.4.120: the driver's build 99 is older.
        WriteInstance({L"0", L"  " + pages::kFiberPort, L"PCI bus 4, device 0, function 0", L"3.4.99.12",
                       L"020CD7001001", L"10.20.30.40"});
        // Instance 1 has no NetworkAddress and an all-zero IP; the twin-port test expects "N/A"
        // for both.
        WriteInstance({L"1", pages::kTwinPort0, L"PCI bus 5, device 0, function 0", L"3.2.87.1", nullptr,
                       L"0.0.0.0"});
        // An all-F NetworkAddress, which the twin-port test expects shown as "Invalid".
        WriteInstance({L"2", pages::kTwinPort1, L"PCI bus 5, device 0, function 1", L"3.2.87.1", L"FFFFFFFFFFFF",
                       L"10.20.30.42"});
    }
    static void TearDownTestSuite() { RemoveInstances(); }

    // The port test installs queries that live on its own stack. Resetting them here keeps later
    // tests from reaching that object after it is gone.
    void TearDown() override { TabPageInfo::SetDeviceQueries(nullptr); }

    HWND Page() const { return desk.Page(pages::kInfoTab); }
    std::wstring Text(int id) const { return DeskHarness::Text(Page(), id); }
    bool Visible(int id) const { return DeskHarness::Visible(Page(), id); }

    // Static so that SetUpTestSuite can fill it once for every test in the suite.
    static inline std::string rig;
    DeskHarness desk;
};

TEST_F(InfoPageTest, BoardNodeShowsTheBoardAndNoPortFacts) {
    desk.SelectNode(pages::kTwinBoard);
    EXPECT_EQ(Text(IDC_SERIAL_NUMBER), L"MT8B0002");
    EXPECT_EQ(Text(IDC_BOARD_TYPE), L"Twin 1G");
    EXPECT_EQ(Text(IDC_BOARD_REVISION), L"2");
    EXPECT_EQ(Text(IDC_FIRMWARE_VERSION), L"3.2.87");
    EXPECT_EQ(Text(IDC_BIOS_VERSION), L"1.1.3");
    // rfind at position 0 is a prefix check; the memory text goes on after the comma.
    EXPECT_EQ(Text(IDC_ONBOARD_MEMORY).rfind(L"128 MB DDR,", 0), 0u) << Text(IDC_ONBOARD_MEMORY);
    // The bus location comes from the board's last port in the found list.
    EXPECT_EQ(Text(IDC_BUS_SLOT), L"PCI bus 5, device 0, function 1");
    // On a board node, every port-only fact reads "N/A".
    for (int id : {IDC_IP_ADDRESS, IDC_MAC_ADDRESS, IDC_LINK_STATUS, IDC_PORT_NUMBER, IDC_DRIVER_VERSION,
                   IDC_HARDWARE_MAC}) {
        EXPECT_EQ(Text(id), L"N/A") << id;
    }
    EXPECT_EQ(Text(IDC_VERSION_WARNING), L"");
    for (int id : {IDC_IRQ_LABEL, IDC_IRQ_NUMBER, IDC_MEMORY_RANGE_LABEL, IDC_MEMORY_RANGE1, IDC_MEMORY_RANGE2}) {
        EXPECT_FALSE(Visible(id)) << id;
    }
    pages::Screenshot("page_info_board");
}

TEST_F(InfoPageTest, PortNodeShowsThePortFromTheRegistryAndTheLibrary) {
    // Installed before the node is selected so that the page reads this registry and these
    // devices. TearDown uninstalls them.
    RigNetDevices devices;
    desk::SystemDeviceQueries queries(desk::win32_registry(), devices);
    TabPageInfo::SetDeviceQueries(&queries);

    desk.SelectNode(pages::kFiberPort);
    EXPECT_EQ(Text(IDC_SERIAL_NUMBER), L"MX7A0001");  // the board's facts stay
    // 3.4.120, or newer when the flash tests ran first: newer than 3.4.99 either way.
    EXPECT_EQ(Text(IDC_FIRMWARE_VERSION), pages::FirmwareVersionText(rig, "fiber.flash"));
    EXPECT_EQ(Text(IDC_BUS_SLOT), L"PCI bus 4, device 0, function 0");
    EXPECT_EQ(Text(IDC_PORT_NUMBER), L"0");
    // The link state comes from the rig, so the expected IP depends on it: the address is shown
    // only when the link is "UP".
    const bool up = Text(IDC_LINK_STATUS) == L"UP";
    EXPECT_EQ(Text(IDC_IP_ADDRESS), up ? L"10.20.30.40" : L"N/A") << Text(IDC_LINK_STATUS);
    // The twelve hex digits of NetworkAddress, shown in colon-separated pairs.
    EXPECT_EQ(Text(IDC_MAC_ADDRESS), L"02:0C:D7:00:10:01");
    // Joins the DriverVersion and DriverDate values that WriteInstance wrote for instance 0.
    EXPECT_EQ(Text(IDC_DRIVER_VERSION), L"3.4.99.12 dated 5-14-2009");
    EXPECT_EQ(Text(IDC_HARDWARE_MAC), L"00:0C:D7:00:10:01");
    // Firmware 3.4.120 is newer than the driver's 3.4.99, field by field.
    EXPECT_EQ(Text(IDC_VERSION_WARNING), L"Driver and Firmware Version Do Not Match!! Please Upgrade Driver.");
    EXPECT_TRUE(Visible(IDC_IRQ_LABEL));
    // Only the first of the two interrupt records appears, while both memory ranges fill their two
    // fields.
    EXPECT_EQ(Text(IDC_IRQ_NUMBER), L"17");
    EXPECT_TRUE(Visible(IDC_MEMORY_RANGE1));
    EXPECT_EQ(Text(IDC_MEMORY_RANGE1), L"FD000000-FDFFFFFF");
    EXPECT_EQ(Text(IDC_MEMORY_RANGE2), L"FC000000-FC00FFFF");
    pages::Screenshot("page_info_port");
}

TEST_F(InfoPageTest, SecondPortOfATwinBoard) {
    // No device queries are installed in this test, which is why the resource fields below read
    // "N/A".
    desk.SelectNode(pages::kTwinPort1);
    EXPECT_EQ(Text(IDC_PORT_NUMBER), L"1");
    EXPECT_EQ(Text(IDC_BUS_SLOT), L"PCI bus 5, device 0, function 1");
    EXPECT_EQ(Text(IDC_MAC_ADDRESS), L"Invalid");
    EXPECT_EQ(Text(IDC_HARDWARE_MAC), L"00:0C:D7:00:20:02");
    EXPECT_EQ(Text(IDC_VERSION_WARNING), L"");
    // This machine has no such "Net" device: no interrupt, no memory range.
    EXPECT_EQ(Text(IDC_IRQ_NUMBER), L"N/A");
    EXPECT_EQ(Text(IDC_MEMORY_RANGE1), L"N/A");
    EXPECT_EQ(Text(IDC_MEMORY_RANGE2), L"");

    desk.SelectNode(pages::kTwinPort0);
    EXPECT_EQ(Text(IDC_MAC_ADDRESS), L"N/A");  // no NetworkAddress value
    EXPECT_EQ(Text(IDC_IP_ADDRESS), L"N/A");   // 0.0.0.0 and no DHCP lease

    // Back to a board node: the port controls hide again.
    desk.SelectNode(pages::kFiberBoard);
    // The IRQ field left over from the port node is both hidden and emptied.
    EXPECT_FALSE(Visible(IDC_IRQ_NUMBER));
    EXPECT_EQ(Text(IDC_IRQ_NUMBER), L"");
    EXPECT_EQ(Text(IDC_VERSION_WARNING), L"");
}

}  // namespace
