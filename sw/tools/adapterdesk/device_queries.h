// Facts about a port that the library does not know, read from the system:
// the adapter driver's registry instances (bus location, IP and network
// address, driver version) and the present devices of the setup class
// "Net" (memory ranges, interrupt). A port is tied to both by its name.
#pragma once

#include <optional>
#include <string>

namespace desk {

inline constexpr int kRegistryInstanceCount = 16;  // instances 0..15

class DeviceQueries {
public:
    virtual ~DeviceQueries() = default;

    // Registry operations on the instance numbered k (0..15).
    virtual std::wstring InstanceFriendlyName(int k) = 0;
    virtual std::wstring InstanceLocation(int k) = 0;
    virtual std::wstring InstanceIpAddress(int k) = 0;
    virtual std::wstring InstanceNetworkAddress(int k) = 0;
    virtual std::wstring InstanceDriverVersionAndDate(int k) = 0;
    virtual std::wstring InstanceDriverVersion(int k) = 0;
    // True when the instance path, its device key and its "Driver" value read.
    virtual bool InstanceDriverReadable(int k) = 0;

    // Device operations; `nodeText` is the selected tree node's text.
    virtual void RefreshDeviceNameList() = 0;
    // Memory ranges of the matching device, "\n"-separated; empty if none.
    virtual std::wstring MemoryRanges(const std::wstring& nodeText) = 0;
    // Decimal first interrupt of the matching device; empty if none.
    virtual std::wstring Interrupt(const std::wstring& nodeText) = 0;
};

// The first instance 0..15 whose friendly name, trimmed, equals `name`,
// trimmed; nullopt when none does.
std::optional<int> FindRegistryInstance(DeviceQueries& queries, const std::wstring& name);

}  // namespace desk
