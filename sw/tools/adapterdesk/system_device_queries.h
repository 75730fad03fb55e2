// Facts about a port that the library does not know, read from the system:
// the adapter driver's registry instances (bus location, IP and network
// address, driver version) and the present devices of the setup class
// "Net" (memory ranges, interrupt). A port is tied to both by its name.
// The rules here are plain code over two small source tables; only the
// sources touch the platform (the Win32 ones, or a test's stand-ins).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace desk {

inline constexpr int kRegistryInstanceCount = 16;  // instances 0..15

// The registry under HKEY_LOCAL_MACHINE; every operation gets `context`.
struct RegistryReader {
    void* context;
    // True when the key (a path under HKEY_LOCAL_MACHINE) opens for reading.
    bool (*key_opens)(void* context, const std::wstring& key);
    // The value's text up to its first terminating zero (the first string of
    // a multi-string); nullopt when the key does not open, the value does
    // not read, is not text or does not fit `buffer_bytes`.
    std::optional<std::wstring> (*read_text)(void* context, const std::wstring& key, const std::wstring& name,
                                             std::size_t buffer_bytes);
};

// Resource types of the configuration manager's descriptors.
inline constexpr int kResourceMemory = 1;
inline constexpr int kResourceInterrupt = 4;

// The present devices of class "Net" through the device setup and
// configuration manager libraries; every operation gets `context`.
struct NetDeviceSource {
    void* context;
    // Names of the present devices in enumeration order (the friendly name,
    // else the device description), at most `limit`; the list stops at the
    // first device that has neither.
    std::vector<std::wstring> (*device_names)(void* context, std::size_t limit);
    // Data of the first `limit` resource descriptors of type `type` of
    // device `member`, in order; a failing step ends the walk and keeps what
    // was read. An entry may be empty (a descriptor without data).
    std::vector<std::vector<std::uint8_t>> (*resource_data)(void* context, int member, int type, std::size_t limit);
};

// The queries the Information fill makes, over the two sources.
class SystemDeviceQueries {
public:
    SystemDeviceQueries(const RegistryReader& registry, const NetDeviceSource& devices);

    // Registry operations on the instance numbered k (0..15).
    std::wstring instance_friendly_name(int k);
    std::wstring instance_location(int k);
    std::wstring instance_ip_address(int k);
    std::wstring instance_network_address(int k);
    std::wstring instance_driver_version_and_date(int k);
    std::wstring instance_driver_version(int k);
    // True when the instance path, its device key and its "Driver" value read.
    bool instance_driver_readable(int k);

    // Device operations; `node_text` is the selected tree node's text.
    void refresh_device_name_list();
    // Memory ranges of the matching device, "\n"-separated; empty if none.
    std::wstring memory_ranges(const std::wstring& node_text);
    // Decimal first interrupt of the matching device; empty if none.
    std::wstring interrupt(const std::wstring& node_text);

    const std::vector<std::wstring>& device_name_list() const { return device_names_; }

private:
    std::optional<std::wstring> instance_path(int k);
    std::optional<std::wstring> read_value(const std::wstring& key, const wchar_t* name);
    bool key_opens(const std::wstring& key);
    // The device key's text value `name` (or `fallback`): empty without an
    // instance path, the instance path when the key or the values fail.
    std::wstring device_key_text(int k, const wchar_t* name, const wchar_t* fallback);
    // The driver class key of instance k, when its "Driver" value reads.
    std::optional<std::wstring> driver_class_key(const std::wstring& instance_path);
    std::optional<int> find_device(const std::wstring& node_text) const;

    const RegistryReader& registry_;
    const NetDeviceSource& devices_;
    std::vector<std::wstring> device_names_;
};

// The first instance 0..15 whose friendly name, trimmed, equals `name`,
// trimmed; nullopt when none does.
std::optional<int> find_registry_instance(SystemDeviceQueries& queries, const std::wstring& name);

// The Win32 sources (Windows builds only): the registry read with
// RegOpenKeyExW / RegQueryValueExW, and setupapi.dll and cfgmgr32.dll loaded
// from C:\WINDOWS\system32 by their full paths (never searched for
// elsewhere).
const RegistryReader& win32_registry();
const NetDeviceSource& win32_net_devices();

}  // namespace desk
