// The raw system sources behind the device queries: the registry under
// HKEY_LOCAL_MACHINE and the device setup / configuration manager
// interfaces. Only these touch the platform; the rules built on them are
// plain code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace desk {

class RegistryReader {
public:
    virtual ~RegistryReader() = default;
    // True when the key (a path under HKEY_LOCAL_MACHINE) opens for reading.
    virtual bool KeyOpens(const std::wstring& key) = 0;
    // The value's text up to its first terminating zero (the first string of
    // a multi-string); nullopt when the key does not open, the value does
    // not read, is not text or does not fit `bufferBytes`.
    virtual std::optional<std::wstring> ReadText(const std::wstring& key, const std::wstring& name,
                                                 std::size_t bufferBytes) = 0;
};

// Resource types of the configuration manager's descriptors.
inline constexpr int kResourceMemory = 1;
inline constexpr int kResourceInterrupt = 4;

class NetDeviceSource {
public:
    virtual ~NetDeviceSource() = default;
    // Names of the present devices of class "Net" in enumeration order (the
    // friendly name, else the device description), at most `limit`; the list
    // stops at the first device that has neither.
    virtual std::vector<std::wstring> DeviceNames(std::size_t limit) = 0;
    // Data of the first `limit` resource descriptors of type `type` of
    // device `member`, in order; a failing step ends the walk and keeps what
    // was read. An entry may be empty (a descriptor without data).
    virtual std::vector<std::vector<std::uint8_t>> ResourceData(int member, int type,
                                                                std::size_t limit) = 0;
};

}  // namespace desk
