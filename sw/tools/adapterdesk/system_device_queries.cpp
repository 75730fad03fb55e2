/*
 * Answers port questions from two sources. Registry reads go from a numbered instance of the
 * driver's enum key to the device key, its driver class key and the TCP/IP parameters. Device
 * reads match the node text against a cached list of class Net device names and then ask for that
 * device's resource descriptors. refresh_device_name_list must run before memory_ranges or
 * interrupt, because find_device only searches the cache, which is empty until then. Failing steps
 * give empty text, the instance path or kNullText, depending on the query.
 */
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
// At most 100 device names are listed. Memory ranges take up to 1000 descriptors, and interrupts
// take only the first.
constexpr std::size_t kDeviceNameLimit = 100;
constexpr std::size_t kAllDescriptors = 1000;
constexpr std::size_t kFirstDescriptorOnly = 1;

}  // namespace

SystemDeviceQueries::SystemDeviceQueries(const RegistryReader& registry, const NetDeviceSource& devices)
    : registry_(registry), devices_(devices) {}

std::optional<std::wstring> SystemDeviceQueries::read_value(const std::wstring& key, const wchar_t* name) {
    return registry_.read_text(registry_.context, key, name, kValueBufferBytes);
}

bool SystemDeviceQueries::key_opens(const std::wstring& key) { return registry_.key_opens(registry_.context, key); }

std::optional<std::wstring> SystemDeviceQueries::instance_path(int k) {
    // Only instances 0..15 are read. The value named by the decimal number, e.g. "3", holds the
    // instance path.
    if (k < 0 || k >= kRegistryInstanceCount) return std::nullopt;
    return read_value(kServiceEnumKey, std::to_wstring(k).c_str());
}

std::wstring SystemDeviceQueries::device_key_text(int k, const wchar_t* name, const wchar_t* fallback) {
    const auto path = instance_path(k);
    if (!path) return {};
    const std::wstring key = kDeviceKeyBase + *path;
    // An instance path whose device key does not open is shown as the path itself.
    if (!key_opens(key)) return *path;
    if (auto text = read_value(key, name)) return *text;
    if (fallback != nullptr) {
        if (auto text = read_value(key, fallback)) return *text;
    }
    return *path;
}

std::optional<std::wstring> SystemDeviceQueries::driver_class_key(const std::wstring& instance_path) {
    // The Driver value names a subkey under the class key and is appended to build the driver
    // class key path.
    const auto driver = read_value(kDeviceKeyBase + instance_path, L"Driver");
    if (!driver) return std::nullopt;
    return kClassKeyBase + *driver;
}

std::wstring SystemDeviceQueries::instance_friendly_name(int k) {
    return device_key_text(k, L"FriendlyName", L"DeviceDesc");
}

std::wstring SystemDeviceQueries::instance_location(int k) {
    return device_key_text(k, L"LocationInformation", nullptr);
}

std::wstring SystemDeviceQueries::instance_ip_address(int k) {
    const auto path = instance_path(k);
    if (!path) return {};
    const auto class_key = driver_class_key(*path);
    if (!class_key) return {};
    const auto instance_id = read_value(*class_key, L"NetCfgInstanceId");
    if (!instance_id) return {};
    const std::wstring tcpip = kServicesBase + *instance_id + kTcpipParameters;
    if (!key_opens(tcpip)) return {};
    if (auto ip = read_value(tcpip, L"IPAddress"); ip && *ip != kUnassignedAddress) return *ip;
    return registry_.read_text(registry_.context, tcpip, L"DhcpIPAddress", kDhcpBufferBytes).value_or(std::wstring());
}

std::wstring SystemDeviceQueries::instance_network_address(int k) {
    const auto path = instance_path(k);
    // Every failing step here yields kNullText, where instance_ip_address yields empty text.
    if (!path) return kNullText;
    const auto class_key = driver_class_key(*path);
    if (!class_key) return kNullText;
    const auto value = read_value(*class_key, L"NetworkAddress");
    if (!value) return kNullText;
    return format_network_address(*value);
}

std::wstring SystemDeviceQueries::instance_driver_version_and_date(int k) {
    const auto path = instance_path(k);
    if (!path) return {};
    // When the device key does not open, the instance path is returned, as device_key_text does.
    if (!key_opens(kDeviceKeyBase + *path)) return *path;
    const auto class_key = driver_class_key(*path);
    if (!class_key) return kNullText;
    const auto version = read_value(*class_key, L"DriverVersion");
    if (!version) return kNullText;
    // Gives "<version> dated <date>". A missing date shows kNullText in its place, while a missing
    // version gives kNullText alone.
    return *version + kDatedText + read_value(*class_key, L"DriverDate").value_or(kNullText);
}

std::wstring SystemDeviceQueries::instance_driver_version(int k) {
    const auto path = instance_path(k);
    if (!path) return kNullText;
    const auto class_key = driver_class_key(*path);
    if (!class_key) return kNullText;
    return read_value(*class_key, L"DriverVersion").value_or(kNullText);
}

bool SystemDeviceQueries::instance_driver_readable(int k) {
    const auto path = instance_path(k);
    // The Driver value reads only when the device key opens, so this covers all three reads.
    return path && driver_class_key(*path).has_value();
}

void SystemDeviceQueries::refresh_device_name_list() {
    device_names_ = devices_.device_names(devices_.context, kDeviceNameLimit);
    // The list ends at its first empty entry.
    for (std::size_t i = 0; i < device_names_.size(); ++i) {
        if (device_names_[i].empty()) {
            // Cutting at the first empty name keeps each index equal to the device's enumeration
            // position.
            device_names_.resize(i);
            break;
        }
    }
}

std::optional<int> SystemDeviceQueries::find_device(const std::wstring& node_text) const {
    for (std::size_t a = 0; a < device_names_.size(); ++a) {
        // The first name equal under same_trimmed wins, and its position is the member index
        // passed to resource_data.
        if (same_trimmed(device_names_[a], node_text)) return static_cast<int>(a);
    }
    return std::nullopt;
}

std::wstring SystemDeviceQueries::memory_ranges(const std::wstring& node_text) {
    const auto device = find_device(node_text);
    if (!device) return {};
    std::wstring ranges;
    for (const auto& data : devices_.resource_data(devices_.context, *device, kResourceMemory, kAllDescriptors)) {
        // Descriptors whose range text comes out empty are skipped.
        if (const auto range = memory_range_text(data); !range.empty()) append_range(ranges, range);
    }
    return ranges;
}

std::wstring SystemDeviceQueries::interrupt(const std::wstring& node_text) {
    const auto device = find_device(node_text);
    if (!device) return {};
    const auto data = devices_.resource_data(devices_.context, *device, kResourceInterrupt, kFirstDescriptorOnly);
    // Only the first interrupt descriptor is asked for; with none, the text is empty.
    return data.empty() ? std::wstring() : interrupt_text(data.front());
}

std::optional<int> find_registry_instance(SystemDeviceQueries& queries, const std::wstring& name) {
    // Instances are tried in order 0..15, and each call reads the registry again.
    for (int k = 0; k < kRegistryInstanceCount; ++k) {
        if (same_trimmed(queries.instance_friendly_name(k), name)) return k;
    }
    return std::nullopt;
}

}  // namespace desk
