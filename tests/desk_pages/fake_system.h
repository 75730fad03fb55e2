// In-memory stand-ins for the registry and the "Net" device source (each a
// source table whose context is the stand-in itself), with helpers that lay
// out the adapter driver's registry instances.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "system_device_queries.h"

namespace desk::testing {

// Keys are held in keys_, and values in values_ keyed by (normalized key, value name). Every
// key_opens or read_text call adds one to reads.
class FakeRegistry : public RegistryReader {
public:
    FakeRegistry()
        : RegistryReader{.context = this,
                         .key_opens = [](void* c, const std::wstring& key) { return Self(c).HasKey(key); },
                         .read_text = [](void* c, const std::wstring& key, const std::wstring& name,
                                         std::size_t bufferBytes) { return Self(c).Value(key, name, bufferBytes); }} {}

    // Matching is exact and case-sensitive, apart from trailing backslashes.
    void AddKey(const std::wstring& key) { keys_.insert(Normal(key)); }
    // Setting a value also adds its key, so a stored value always sits under a key that opens.
    void Set(const std::wstring& key, const std::wstring& name, const std::wstring& text) {
        AddKey(key);
        values_[{Normal(key), name}] = text;
    }
    // Removes only the value; its key still opens.
    void Erase(const std::wstring& key, const std::wstring& name) { values_.erase({Normal(key), name}); }
    // Removes the key and the values stored directly under it. Values under longer keys that start
    // with this one stay.
    void EraseKey(const std::wstring& key) {
        keys_.erase(Normal(key));
        std::erase_if(values_, [&](const auto& v) { return v.first.first == Normal(key); });
    }

    int reads = 0;
    // Records the buffer size of the last read for each value name; entries are keyed by name
    // alone, not by key.
    std::map<std::wstring, std::size_t> lastBufferBytes;

private:
    static FakeRegistry& Self(void* context) { return *static_cast<FakeRegistry*>(context); }

    bool HasKey(const std::wstring& key) {
        ++reads;
        return keys_.count(Normal(key)) != 0;
    }
    // The buffer size is only recorded: the whole value comes back however small the buffer is.
    std::optional<std::wstring> Value(const std::wstring& key, const std::wstring& name, std::size_t bufferBytes) {
        ++reads;
        lastBufferBytes[name] = bufferBytes;
        const auto it = values_.find({Normal(key), name});
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }

    // Keys are compared without a trailing backslash.
    static std::wstring Normal(std::wstring key) {
        while (!key.empty() && key.back() == L'\\') key.pop_back();
        // For example, a key ending in two backslashes loses both, and a key made only of
        // backslashes becomes empty.
        return key;
    }

    std::set<std::wstring> keys_;
    std::map<std::pair<std::wstring, std::wstring>, std::wstring> values_;
};

// Under this key, the value named by instance number k holds that instance's device path.
inline const std::wstring kEnumKey = L"SYSTEM\\CurrentControlSet\\Services\\RIR2UZO\\Enum";
inline const std::wstring kDeviceBase = L"SYSTEM\\CurrentControlSet\\Enum\\";
inline const std::wstring kClassBase = L"SYSTEM\\CurrentControlSet\\Control\\Class\\";
inline const std::wstring kServicesBase = L"SYSTEM\\CurrentControlSet\\Services\\";


// For k = 2 this is "PCI\\VEN_1AB0&DEV_0002\\4&12". The "000" is literal, so the fixed width holds
// only for single-digit k.
inline std::wstring InstancePath(int k) { return L"PCI\\VEN_1AB0&DEV_000" + std::to_wstring(k) + L"\\4&1" + std::to_wstring(k); }
inline std::wstring DeviceKey(int k) { return kDeviceBase + InstancePath(k); }
// The tail "{4d36e972}\\000k" equals the Driver value AddInstance writes, which is how a device
// key leads to its class key.
inline std::wstring ClassKey(int k) { return kClassBase + L"{4d36e972}\\000" + std::to_wstring(k); }
inline std::wstring NetCfgId(int k) { return L"{GUID-" + std::to_wstring(k) + L"}"; }
// Reached through NetCfgInstanceId: the services base, then "{GUID-k}", then
// "\\Parameters\\Tcpip".
inline std::wstring TcpipKey(int k) { return kServicesBase + NetCfgId(k) + L"\\Parameters\\Tcpip"; }

// One complete registry instance k of the adapter driver (driver
// 4.0.210.5 dated 6-1-2009, a static IP address, no NetworkAddress); tests
// change or remove its parts afterwards.
inline void AddInstance(FakeRegistry& reg, int k, const std::wstring& friendlyName,
                        const std::wstring& location = L"PCI bus 3, device 0, function 0") {
    // Lookup chain per instance: Enum value k gives the device key; its Driver value gives the
    // class key; NetCfgInstanceId there gives the Tcpip key.
    reg.Set(kEnumKey, std::to_wstring(k), InstancePath(k));
    reg.Set(DeviceKey(k), L"FriendlyName", friendlyName);
    reg.Set(DeviceKey(k), L"DeviceDesc", L"Corvel adapter");
    reg.Set(DeviceKey(k), L"LocationInformation", location);
    reg.Set(DeviceKey(k), L"Driver", L"{4d36e972}\\000" + std::to_wstring(k));
    reg.Set(ClassKey(k), L"NetCfgInstanceId", NetCfgId(k));
    reg.Set(ClassKey(k), L"DriverVersion", L"4.0.210.5");
    reg.Set(ClassKey(k), L"DriverDate", L"6-1-2009");
    reg.Set(TcpipKey(k), L"IPAddress", L"192.168.1.20");
}

// device_names lists device names up to a limit. resource_data returns one device's memory or
// interrupt descriptors, chosen by its index in devices.
class FakeNetDevices : public NetDeviceSource {
public:
    FakeNetDevices()
        : NetDeviceSource{.context = this,
                          .device_names = [](void* c, std::size_t limit) { return Self(c).Names(limit); },
                          .resource_data = [](void* c, int member, int type, std::size_t limit) {
                              return Self(c).Resources(member, type, limit);
                          }} {}

    struct Device {
        std::wstring name;
        std::vector<std::vector<std::uint8_t>> memory;
        std::vector<std::vector<std::uint8_t>> interrupts;
    };

    std::vector<Device> devices;
    // (member, type) of each resource_data call, in call order.
    std::vector<std::pair<int, int>> walks;

private:
    static FakeNetDevices& Self(void* context) { return *static_cast<FakeNetDevices*>(context); }

    // The limit is checked before each push, so a limit of 0 yields no names.
    std::vector<std::wstring> Names(std::size_t limit) {
        std::vector<std::wstring> names;
        for (const auto& d : devices) {
            if (names.size() == limit) break;
            names.push_back(d.name);
        }
        return names;
    }
    std::vector<std::vector<std::uint8_t>> Resources(int member, int type, std::size_t limit) {
        walks.push_back({member, type});
        // at() throws std::out_of_range for a member index past the list.
        const auto& d = devices.at(static_cast<std::size_t>(member));
        // Any type other than kResourceMemory returns the interrupt list. The copy is then cut to
        // the limit.
        auto all = type == kResourceMemory ? d.memory : d.interrupts;
        if (all.size() > limit) all.resize(limit);
        return all;
    }
};

// Writes the value little-endian and first grows the record with zeros if offset + 4 is past its
// end. For example, offset 0x13C ends at byte 320, which fits in the 337-byte summary.
inline void PutU32(std::vector<std::uint8_t>& data, std::size_t offset, std::uint32_t value) {
    if (data.size() < offset + 4) data.resize(offset + 4);
    for (int i = 0; i < 4; ++i) data[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A memory descriptor (allocated base and end as 64-bit values).
inline std::vector<std::uint8_t> MemoryDescriptor(std::uint64_t base, std::uint64_t end) {
    // A 32-byte record holding base low and high words at offsets 8 and 12, and end low and high
    // words at 16 and 20; every other byte is zero.
    std::vector<std::uint8_t> d(32, 0);
    PutU32(d, 8, static_cast<std::uint32_t>(base));
    PutU32(d, 12, static_cast<std::uint32_t>(base >> 32));
    PutU32(d, 16, static_cast<std::uint32_t>(end));
    PutU32(d, 20, static_cast<std::uint32_t>(end >> 32));
    return d;
}

// A 20-byte record with the allocated number at offset 12 and zeros elsewhere.
inline std::vector<std::uint8_t> InterruptDescriptor(std::uint32_t irq) {
    std::vector<std::uint8_t> d(20, 0);
    PutU32(d, 12, irq);
    return d;
}

}  // namespace desk::testing
