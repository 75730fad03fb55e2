#include "system_device_queries.h"

#include "device_texts.h"
#include "record_fields.h"

namespace desk {

namespace {

constexpr const wchar_t* kServiceEnumKey = L"SYSTEM\\CurrentControlSet\\Services\\RIR2UZO\\Enum\\";
constexpr const wchar_t* kDeviceKeyBase = L"SYSTEM\\CurrentControlSet\\Enum\\";
constexpr const wchar_t* kClassKeyBase = L"SYSTEM\\CurrentControlSet\\Control\\Class\\";
constexpr const wchar_t* kServicesBase = L"SYSTEM\\CurrentControlSet\\Services\\";
constexpr const wchar_t* kTcpipParameters = L"\\Parameters\\Tcpip\\";
constexpr const wchar_t* kUnassignedAddress = L"0.0.0.0";
constexpr const wchar_t* kDatedText = L" dated ";

constexpr std::size_t kValueBufferBytes = 512;
constexpr std::size_t kDhcpBufferBytes = 2048;
constexpr std::size_t kDeviceNameLimit = 100;
constexpr std::size_t kAllDescriptors = 1000;
constexpr std::size_t kFirstDescriptorOnly = 1;

}  // namespace

SystemDeviceQueries::SystemDeviceQueries(const RegistryReader& registry, const NetDeviceSource& devices)
    : registry_(registry), devices_(devices) {}

std::optional<std::wstring> SystemDeviceQueries::ReadValue(const std::wstring& key, const wchar_t* name) {
    return registry_.ReadText(registry_.context, key, name, kValueBufferBytes);
}

bool SystemDeviceQueries::KeyOpens(const std::wstring& key) { return registry_.KeyOpens(registry_.context, key); }

std::optional<std::wstring> SystemDeviceQueries::InstancePath(int k) {
    if (k < 0 || k >= kRegistryInstanceCount) return std::nullopt;
    return ReadValue(kServiceEnumKey, std::to_wstring(k).c_str());
}

std::wstring SystemDeviceQueries::DeviceKeyText(int k, const wchar_t* name, const wchar_t* fallback) {
    const auto path = InstancePath(k);
    if (!path) return {};
    const std::wstring key = kDeviceKeyBase + *path;
    if (!KeyOpens(key)) return *path;
    if (auto text = ReadValue(key, name)) return *text;
    if (fallback != nullptr) {
        if (auto text = ReadValue(key, fallback)) return *text;
    }
    return *path;
}

std::optional<std::wstring> SystemDeviceQueries::DriverClassKey(const std::wstring& instancePath) {
    const auto driver = ReadValue(kDeviceKeyBase + instancePath, L"Driver");
    if (!driver) return std::nullopt;
    return kClassKeyBase + *driver;
}

std::wstring SystemDeviceQueries::InstanceFriendlyName(int k) {
    return DeviceKeyText(k, L"FriendlyName", L"DeviceDesc");
}

std::wstring SystemDeviceQueries::InstanceLocation(int k) { return DeviceKeyText(k, L"LocationInformation", nullptr); }

std::wstring SystemDeviceQueries::InstanceIpAddress(int k) {
    const auto path = InstancePath(k);
    if (!path) return {};
    const auto classKey = DriverClassKey(*path);
    if (!classKey) return {};
    const auto instanceId = ReadValue(*classKey, L"NetCfgInstanceId");
    if (!instanceId) return {};
    const std::wstring tcpip = kServicesBase + *instanceId + kTcpipParameters;
    if (!KeyOpens(tcpip)) return {};
    if (auto ip = ReadValue(tcpip, L"IPAddress"); ip && *ip != kUnassignedAddress) return *ip;
    return registry_.ReadText(registry_.context, tcpip, L"DhcpIPAddress", kDhcpBufferBytes).value_or(std::wstring());
}

std::wstring SystemDeviceQueries::InstanceNetworkAddress(int k) {
    const auto path = InstancePath(k);
    if (!path) return kNullText;
    const auto classKey = DriverClassKey(*path);
    if (!classKey) return kNullText;
    const auto value = ReadValue(*classKey, L"NetworkAddress");
    if (!value) return kNullText;
    return FormatNetworkAddress(*value);
}

std::wstring SystemDeviceQueries::InstanceDriverVersionAndDate(int k) {
    const auto path = InstancePath(k);
    if (!path) return {};
    if (!KeyOpens(kDeviceKeyBase + *path)) return *path;
    const auto classKey = DriverClassKey(*path);
    if (!classKey) return kNullText;
    const auto version = ReadValue(*classKey, L"DriverVersion");
    if (!version) return kNullText;
    return *version + kDatedText + ReadValue(*classKey, L"DriverDate").value_or(kNullText);
}

std::wstring SystemDeviceQueries::InstanceDriverVersion(int k) {
    const auto path = InstancePath(k);
    if (!path) return kNullText;
    const auto classKey = DriverClassKey(*path);
    if (!classKey) return kNullText;
    return ReadValue(*classKey, L"DriverVersion").value_or(kNullText);
}

bool SystemDeviceQueries::InstanceDriverReadable(int k) {
    const auto path = InstancePath(k);
    return path && DriverClassKey(*path).has_value();
}

void SystemDeviceQueries::RefreshDeviceNameList() {
    deviceNames_ = devices_.DeviceNames(devices_.context, kDeviceNameLimit);
    // The list ends at its first empty entry.
    for (std::size_t i = 0; i < deviceNames_.size(); ++i) {
        if (deviceNames_[i].empty()) {
            deviceNames_.resize(i);
            break;
        }
    }
}

std::optional<int> SystemDeviceQueries::FindDevice(const std::wstring& nodeText) const {
    for (std::size_t a = 0; a < deviceNames_.size(); ++a) {
        if (SameTrimmed(deviceNames_[a], nodeText)) return static_cast<int>(a);
    }
    return std::nullopt;
}

std::wstring SystemDeviceQueries::MemoryRanges(const std::wstring& nodeText) {
    const auto device = FindDevice(nodeText);
    if (!device) return {};
    std::wstring ranges;
    for (const auto& data : devices_.ResourceData(devices_.context, *device, kResourceMemory, kAllDescriptors)) {
        if (const auto range = MemoryRangeText(data); !range.empty()) AppendRange(ranges, range);
    }
    return ranges;
}

std::wstring SystemDeviceQueries::Interrupt(const std::wstring& nodeText) {
    const auto device = FindDevice(nodeText);
    if (!device) return {};
    const auto data = devices_.ResourceData(devices_.context, *device, kResourceInterrupt, kFirstDescriptorOnly);
    return data.empty() ? std::wstring() : InterruptText(data.front());
}

std::optional<int> FindRegistryInstance(SystemDeviceQueries& queries, const std::wstring& name) {
    for (int k = 0; k < kRegistryInstanceCount; ++k) {
        if (SameTrimmed(queries.InstanceFriendlyName(k), name)) return k;
    }
    return std::nullopt;
}

}  // namespace desk
