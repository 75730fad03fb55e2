// The device queries built on the registry and the "Net" device source.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device_queries.h"
#include "system_sources.h"

namespace desk {

class SystemDeviceQueries : public DeviceQueries {
public:
    SystemDeviceQueries(RegistryReader& registry, NetDeviceSource& devices);

    std::wstring InstanceFriendlyName(int k) override;
    std::wstring InstanceLocation(int k) override;
    std::wstring InstanceIpAddress(int k) override;
    std::wstring InstanceNetworkAddress(int k) override;
    std::wstring InstanceDriverVersionAndDate(int k) override;
    std::wstring InstanceDriverVersion(int k) override;
    bool InstanceDriverReadable(int k) override;

    void RefreshDeviceNameList() override;
    std::wstring MemoryRanges(const std::wstring& nodeText) override;
    std::wstring Interrupt(const std::wstring& nodeText) override;

    const std::vector<std::wstring>& DeviceNameList() const { return deviceNames_; }

private:
    std::optional<std::wstring> InstancePath(int k);
    std::optional<std::wstring> ReadValue(const std::wstring& key, const wchar_t* name);
    // The device key's text value `name` (or `fallback`): empty without an
    // instance path, the instance path when the key or the values fail.
    std::wstring DeviceKeyText(int k, const wchar_t* name, const wchar_t* fallback);
    // The driver class key of instance k, when its "Driver" value reads.
    std::optional<std::wstring> DriverClassKey(const std::wstring& instancePath);
    std::optional<int> FindDevice(const std::wstring& nodeText) const;

    RegistryReader& registry_;
    NetDeviceSource& devices_;
    std::vector<std::wstring> deviceNames_;
};

}  // namespace desk
