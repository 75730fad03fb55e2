// The registry and device operations, against an in-memory registry and
// device list.
#include <gtest/gtest.h>

#include "fake_system.h"
#include "system_device_queries.h"

namespace desk {
namespace {

using testing::AddInstance;
using testing::ClassKey;
using testing::DeviceKey;
using testing::FakeNetDevices;
using testing::FakeRegistry;
using testing::InstancePath;
using testing::TcpipKey;

// Tests SystemDeviceQueries against FakeRegistry and FakeNetDevices. Each test seeds registry
// values or a device list, calls a query, then erases values one by one to walk each fallback.
// Registry queries go by instance number through the device, class and TCP/IP keys. Memory and
// interrupt queries go by device name, through a name list that refresh_device_name_list fills and
// that those lookups depend on.
class DeviceQueriesTest : public ::testing::Test {
protected:
    FakeRegistry reg;
    FakeNetDevices devices;
    // Declared after reg and devices, so both are built before queries is constructed with them.
    SystemDeviceQueries queries{reg, devices};
};

// Fallback order is FriendlyName, then the DeviceDesc that AddInstance stores, then the instance
// path. Instance 1 was never added and has no path, so it gives an empty text.
TEST_F(DeviceQueriesTest, FriendlyNameFallsBackToDescriptionThenToThePath) {
    AddInstance(reg, 0, L"Corvel 10G Fiber");
    EXPECT_EQ(queries.instance_friendly_name(0), L"Corvel 10G Fiber");
    reg.Erase(DeviceKey(0), L"FriendlyName");
    EXPECT_EQ(queries.instance_friendly_name(0), L"Corvel adapter");
    reg.Erase(DeviceKey(0), L"DeviceDesc");
    EXPECT_EQ(queries.instance_friendly_name(0), InstancePath(0));
    EXPECT_EQ(queries.instance_friendly_name(1), L"");  // no instance path
    // With the whole device key gone, instance_location still returns the instance path.
    reg.EraseKey(DeviceKey(0));
    EXPECT_EQ(queries.instance_location(0), InstancePath(0));
}

// The lookup trims both the stored name and the searched name but keeps case. It returns 2
// although 5 also matches, and it scans no instance above 15.
TEST_F(DeviceQueriesTest, FindRegistryInstanceTrimsBothSidesAndStopsAtFifteen) {
    AddInstance(reg, 2, L"  Corvel Port A \t");
    AddInstance(reg, 5, L"Corvel Port A");
    EXPECT_EQ(find_registry_instance(queries, L"Corvel Port A  "), 2);
    EXPECT_EQ(find_registry_instance(queries, L"corvel port a"), std::nullopt);

    FakeRegistry onlyHigh;
    AddInstance(onlyHigh, 16, L"High");
    SystemDeviceQueries high{onlyHigh, devices};
    // Instance 16 lies past the scan, so it is not found, and instance_location has no path for it
    // either.
    EXPECT_EQ(find_registry_instance(high, L"High"), std::nullopt);
    EXPECT_EQ(high.instance_location(16), L"");
}

TEST_F(DeviceQueriesTest, IpAddressStaticThenDhcpThenEmpty) {
    AddInstance(reg, 0, L"P");
    reg.Set(TcpipKey(0), L"IPAddress", L"10.0.0.7");
    EXPECT_EQ(queries.instance_ip_address(0), L"10.0.0.7");

    reg.Set(TcpipKey(0), L"IPAddress", L"0.0.0.0");
    reg.Set(TcpipKey(0), L"DhcpIPAddress", L"192.168.7.9");
    EXPECT_EQ(queries.instance_ip_address(0), L"192.168.7.9");
    // The fake records the buffer size of each read, so this checks that the DHCP value is read
    // with 2048 bytes.
    EXPECT_EQ(reg.lastBufferBytes[L"DhcpIPAddress"], 2048u);

    reg.Erase(TcpipKey(0), L"DhcpIPAddress");
    EXPECT_EQ(queries.instance_ip_address(0), L"");
    reg.Erase(TcpipKey(0), L"IPAddress");
    reg.Set(TcpipKey(0), L"DhcpIPAddress", L"192.168.7.9");
    // A missing static value also falls through to DHCP.
    EXPECT_EQ(queries.instance_ip_address(0), L"192.168.7.9");

    reg.Erase(ClassKey(0), L"NetCfgInstanceId");
    // Without NetCfgInstanceId in the class key the TCP/IP values are not reached, even though
    // DhcpIPAddress is still set.
    EXPECT_EQ(queries.instance_ip_address(0), L"");
}

// NULL marks an unset address and also the case where the Driver value is erased. Twelve hex
// digits are split into colon pairs, and all-F gives Invalid.
TEST_F(DeviceQueriesTest, NetworkAddressIsNullWhenUnsetAndCheckedWhenSet) {
    AddInstance(reg, 0, L"P");
    EXPECT_EQ(queries.instance_network_address(0), L"NULL");
    reg.Set(ClassKey(0), L"NetworkAddress", L"001122AABBCC");
    EXPECT_EQ(queries.instance_network_address(0), L"00:11:22:AA:BB:CC");
    reg.Set(ClassKey(0), L"NetworkAddress", L"FFFFFFFFFFFF");
    EXPECT_EQ(queries.instance_network_address(0), L"Invalid");
    reg.Erase(DeviceKey(0), L"Driver");
    EXPECT_EQ(queries.instance_network_address(0), L"NULL");
}

// Each erased value lowers the text by one step. No date gives "dated NULL", no version gives
// NULL, no Driver value also makes the driver unreadable, no device key gives the instance path,
// and an unknown instance gives an empty text.
TEST_F(DeviceQueriesTest, DriverVersionAndDateAndItsFailureTexts) {
    AddInstance(reg, 0, L"P");
    EXPECT_EQ(queries.instance_driver_version_and_date(0), L"4.0.210.5 dated 6-1-2009");
    EXPECT_EQ(queries.instance_driver_version(0), L"4.0.210.5");
    EXPECT_TRUE(queries.instance_driver_readable(0));

    reg.Erase(ClassKey(0), L"DriverDate");
    EXPECT_EQ(queries.instance_driver_version_and_date(0), L"4.0.210.5 dated NULL");
    reg.Erase(ClassKey(0), L"DriverVersion");
    EXPECT_EQ(queries.instance_driver_version_and_date(0), L"NULL");
    EXPECT_EQ(queries.instance_driver_version(0), L"NULL");
    reg.Erase(DeviceKey(0), L"Driver");
    EXPECT_EQ(queries.instance_driver_version_and_date(0), L"NULL");
    EXPECT_FALSE(queries.instance_driver_readable(0));
    reg.EraseKey(DeviceKey(0));
    EXPECT_EQ(queries.instance_driver_version_and_date(0), InstancePath(0));
    EXPECT_EQ(queries.instance_driver_version_and_date(3), L"");
}

// Memory ranges print as lowercase start-end hex pairs joined by newlines, and the empty
// descriptor is skipped. Names match after trimming, and interrupt gives only the first interrupt.
TEST_F(DeviceQueriesTest, MemoryRangesAndFirstInterruptOfTheNamedDevice) {
    devices.devices = {
        {L"Other NIC", {testing::MemoryDescriptor(0xE0000000, 0xE0000FFF)}, {testing::InterruptDescriptor(5)}},
        {L"  Corvel Port 1 ",
         {testing::MemoryDescriptor(0xFD000000, 0xFDFFFFFF), {}, testing::MemoryDescriptor(0xFC000000, 0xFC00FFFF)},
         {testing::InterruptDescriptor(17), testing::InterruptDescriptor(18)}},
    };
    queries.refresh_device_name_list();
    EXPECT_EQ(queries.memory_ranges(L"Corvel Port 1"), L"fd000000-fdffffff\nfc000000-fc00ffff");
    EXPECT_EQ(queries.interrupt(L"Corvel Port 1 "), L"17");
    // The interrupt query walked device index 1, the list position of the trimmed name match, for
    // interrupt resources.
    EXPECT_EQ(devices.walks.back(), (std::pair<int, int>{1, kResourceInterrupt}));
    EXPECT_EQ(queries.memory_ranges(L"Missing"), L"");
    EXPECT_EQ(queries.interrupt(L"Missing"), L"");
}

// Refresh stops at the first empty name, so B after it cannot be reached, and it keeps at most 100
// names from a longer list.
TEST_F(DeviceQueriesTest, DeviceNameListEndsAtItsFirstEmptyEntryAndHoldsAtMostHundred) {
    devices.devices = {{L"A", {}, {}}, {L"", {}, {}}, {L"B", {testing::MemoryDescriptor(1, 2)}, {}}};
    queries.refresh_device_name_list();
    EXPECT_EQ(queries.device_name_list().size(), 1u);
    EXPECT_EQ(queries.memory_ranges(L"B"), L"");

    devices.devices.assign(150, {L"X", {}, {}});
    queries.refresh_device_name_list();
    EXPECT_EQ(queries.device_name_list().size(), 100u);
}

TEST_F(DeviceQueriesTest, WithoutARefreshNoDeviceMatches) {
    devices.devices = {{L"A", {testing::MemoryDescriptor(1, 2)}, {}}};
    // Lookups use only the refreshed name list, so without a refresh nothing matches and no device
    // is walked.
    EXPECT_EQ(queries.memory_ranges(L"A"), L"");
    EXPECT_TRUE(devices.walks.empty());
}

}  // namespace
}  // namespace desk
