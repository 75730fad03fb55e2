// The device queries on Windows: the registry under HKEY_LOCAL_MACHINE, and
// setupapi.dll and cfgmgr32.dll loaded from C:\WINDOWS\system32 by their
// full paths (never searched for elsewhere).
#ifndef ADAPTERDESK_DEVICE_QUERIES_WIN32_H
#define ADAPTERDESK_DEVICE_QUERIES_WIN32_H

#include <windows.h>

#include "system_device_queries.h"
#include "system_sources.h"

class Win32RegistryReader : public desk::RegistryReader {
public:
    bool KeyOpens(const std::wstring& key) override;
    std::optional<std::wstring> ReadText(const std::wstring& key, const std::wstring& name,
                                         std::size_t bufferBytes) override;
};

class Win32NetDeviceSource : public desk::NetDeviceSource {
public:
    std::vector<std::wstring> DeviceNames(std::size_t limit) override;
    std::vector<std::vector<std::uint8_t>> ResourceData(int member, int type, std::size_t limit) override;
};

namespace desk_detail {
struct Win32Sources {
    Win32RegistryReader registry;
    Win32NetDeviceSource devices;
};
}  // namespace desk_detail

// The queries over the two Win32 sources, which it owns.
class Win32DeviceQueries : private desk_detail::Win32Sources, public desk::SystemDeviceQueries {
public:
    Win32DeviceQueries() : desk::SystemDeviceQueries(registry, devices) {}
};

#endif
