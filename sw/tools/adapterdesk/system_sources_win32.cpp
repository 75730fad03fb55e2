// The Win32 sources of the system device queries: the registry under
// HKEY_LOCAL_MACHINE, and the present devices of the setup class "Net" with
// their resource descriptors, through setupapi.dll and cfgmgr32.dll loaded
// by full path.
#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>

#include <array>

#include "system_device_queries.h"

namespace desk {

namespace {

// ---- Registry --------------------------------------------------------------------

constexpr REGSAM kKeyRead = 0x20019;  // KEY_READ

// Opens `key` under HKEY_LOCAL_MACHINE for reading; closes on destruction.
class RegistryKey {
public:
    // A failed open leaves handle_ null, which users check through Handle() before reading.
    explicit RegistryKey(std::wstring key) {
        // The places are written with a closing separator; the key is the same without it.
        while (!key.empty() && key.back() == L'\\') key.pop_back();
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, kKeyRead, &handle_) != ERROR_SUCCESS) {
            handle_ = nullptr;
        }
    }
    // Copying is deleted so that only one object closes a given handle.
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() {
        if (handle_ != nullptr) RegCloseKey(handle_);
    }
    HKEY Handle() const { return handle_; }

private:
    HKEY handle_ = nullptr;
};

// Only string, expandable string and multi-string types count as text; values of any other type
// read as absent.
bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Opening and closing a temporary key is the whole test; the context is unused.
bool RegistryKeyOpens(void* /*context*/, const std::wstring& key) { return RegistryKey(key).Handle() != nullptr; }

std::optional<std::wstring> RegistryReadText(void* /*context*/, const std::wstring& key, const std::wstring& name,
                                             std::size_t bufferBytes) {
    const RegistryKey opened(key);
    if (opened.Handle() == nullptr) return std::nullopt;
    // The buffer is sized in wide characters as bufferBytes / 2, so 512 bytes give 256 characters.
    // It is zero-filled, so unused space reads as a terminator.
    std::vector<wchar_t> buffer(bufferBytes / sizeof(wchar_t), L'\0');
    DWORD type = 0;
    // size goes in as the buffer's byte count and comes back as the value's byte count, including
    // any terminating zero.
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    // A value larger than the buffer fails the query, so it reads as absent.
    if (RegQueryValueExW(opened.Handle(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) != ERROR_SUCCESS ||
        !IsTextType(type)) {
        return std::nullopt;
    }
    // Up to the first terminating zero, never past the bytes returned.
    const std::size_t chars = size / sizeof(wchar_t);
    std::wstring text;
    for (std::size_t i = 0; i < chars && buffer[i] != L'\0'; ++i) text.push_back(buffer[i]);
    return text;
}

// A static table of plain functions; the context stays null because the functions keep no state.
constexpr RegistryReader kWin32Registry = {
    .context = nullptr,
    .key_opens = RegistryKeyOpens,
    .read_text = RegistryReadText,
};

// ---- Devices of class "Net" ----------------------------------------------------------

constexpr const wchar_t* kSetupApiPath = L"C:\\WINDOWS\\system32\\setupapi.dll";
constexpr const wchar_t* kCfgMgrPath = L"C:\\WINDOWS\\system32\\cfgmgr32.dll";
constexpr const wchar_t* kSetupApiMissing =
    L"Could not load setupapi.dll please verify the dll file or dll path.It should be in "
    L"C:\\WINDOWS\\system32 folder";
constexpr const wchar_t* kCfgMgrMissing =
    L"Could not load cfgmgr32.dll please verify the dll file or dll path.It should be in "
    L"C:\\WINDOWS\\system32 folder";
constexpr const wchar_t* kNetClass = L"Net";
constexpr DWORD kPropertyFriendlyName = 12;  // SPDRP_FRIENDLYNAME
constexpr DWORD kPropertyDeviceDesc = 0;     // SPDRP_DEVICEDESC
constexpr DWORD kPropertyBufferBytes = 1000;
constexpr DWORD kResourceBufferBytes = 1000;
constexpr ULONG kAllocLogConf = 2;  // ALLOC_LOG_CONF
constexpr ULONG kBootLogConf = 3;   // BOOT_LOG_CONF
constexpr CONFIGRET kNoMoreLogConf = 14;
// Resource types outside 1..4 are rejected before any library is loaded.
constexpr int kFirstResourceType = 1;
constexpr int kLastResourceType = 4;

using ClassGuidsFromNameFn = BOOL(WINAPI*)(PCWSTR, LPGUID, DWORD, PDWORD);
using GetClassDevsFn = HDEVINFO(WINAPI*)(const GUID*, PCWSTR, HWND, DWORD);
using EnumDeviceInfoFn = BOOL(WINAPI*)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
using GetRegistryPropertyFn = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE, DWORD, PDWORD);
using DestroyInfoListFn = BOOL(WINAPI*)(HDEVINFO);
using FirstLogConfFn = CONFIGRET(WINAPI*)(PLOG_CONF, DEVINST, ULONG);
using NextResDesFn = CONFIGRET(WINAPI*)(PRES_DES, RES_DES, RESOURCEID, PRESOURCEID, ULONG);
using ResDesDataSizeFn = CONFIGRET(WINAPI*)(PULONG, RES_DES, ULONG);
using ResDesDataFn = CONFIGRET(WINAPI*)(RES_DES, PVOID, ULONG, ULONG);
using FreeResDesFn = CONFIGRET(WINAPI*)(RES_DES);
using FreeLogConfFn = CONFIGRET(WINAPI*)(LOG_CONF);

// Looks up an export by name; a missing export gives a null pointer, which the callers check
// before calling.
template <typename Fn>
Fn Find(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A library from system32, or null after telling the user it is missing.
HMODULE LoadSystemLibrary(const wchar_t* path, const wchar_t* missingText) {
    // A failed load shows the given message in a box with no owner window and then returns null.
    HMODULE module = LoadLibraryW(path);
    if (module == nullptr) MessageBoxW(nullptr, missingText, nullptr, MB_OK);
    return module;
}

// The set of present devices of class "Net"; released on destruction.
class NetDeviceSet {
public:
    // Loads setupapi.dll, resolves the class name Net to its GUID, then asks for the present
    // devices of that class; any failure leaves set_ null and Valid() false.
    NetDeviceSet() {
        setupApi_ = LoadSystemLibrary(kSetupApiPath, kSetupApiMissing);
        if (setupApi_ == nullptr) return;
        auto guidsFromName = Find<ClassGuidsFromNameFn>(setupApi_, "SetupDiClassGuidsFromNameW");
        auto getClassDevs = Find<GetClassDevsFn>(setupApi_, "SetupDiGetClassDevsW");
        if (guidsFromName == nullptr || getClassDevs == nullptr) return;
        DWORD count = 0;
        // The first call, with no buffer, only reports how many GUIDs the name maps to.
        guidsFromName(kNetClass, nullptr, 0, &count);
        GUID guid{};
        // One identifier is asked for; a class with more makes the read fail.
        if (count == 0 || !guidsFromName(kNetClass, &guid, 1, &count)) return;
        const HDEVINFO set = getClassDevs(&guid, nullptr, nullptr, DIGCF_PRESENT);
        // INVALID_HANDLE_VALUE is kept as null, so Valid() and the destructor test one value.
        if (set != INVALID_HANDLE_VALUE) set_ = set;
    }
    NetDeviceSet(const NetDeviceSet&) = delete;
    NetDeviceSet& operator=(const NetDeviceSet&) = delete;
    ~NetDeviceSet() {
        if (set_ == nullptr) return;
        // The destroy export is looked up again at destruction; setupApi_ is always set when set_
        // is.
        if (auto destroy = Find<DestroyInfoListFn>(setupApi_, "SetupDiDestroyDeviceInfoList")) destroy(set_);
    }

    bool Valid() const { return set_ != nullptr; }

    // Fills data for the device at index in enumeration order, and cbSize must be set before the
    // call. A past-the-end index returns false, which ends the name loop.
    bool Member(int index, SP_DEVINFO_DATA& data) const {
        auto enumInfo = Find<EnumDeviceInfoFn>(setupApi_, "SetupDiEnumDeviceInfo");
        data = SP_DEVINFO_DATA{};
        data.cbSize = sizeof(SP_DEVINFO_DATA);
        return enumInfo != nullptr && enumInfo(set_, static_cast<DWORD>(index), &data);
    }

    std::optional<std::wstring> Property(SP_DEVINFO_DATA& data, DWORD property) const {
        auto getProperty = Find<GetRegistryPropertyFn>(setupApi_, "SetupDiGetDeviceRegistryPropertyW");
        if (getProperty == nullptr) return std::nullopt;
        std::array<BYTE, kPropertyBufferBytes> buffer{};
        DWORD type = 0;
        DWORD required = 0;
        // A property longer than 1000 bytes fails the call and reads as absent.
        if (!getProperty(set_, &data, property, &type, buffer.data(), kPropertyBufferBytes, &required)) {
            return std::nullopt;
        }
        std::wstring text;
        // Bytes are joined two at a time, low byte first, into UTF-16 units until a zero unit. A
        // text without one stops at the buffer end, after 500 units.
        for (std::size_t i = 0; i + 1 < buffer.size(); i += sizeof(wchar_t)) {
            const auto c = static_cast<wchar_t>(buffer[i] | (buffer[i + 1] << 8));
            if (c == L'\0') break;
            text.push_back(c);
        }
        return text;
    }

private:
    HMODULE setupApi_ = nullptr;
    HDEVINFO set_ = nullptr;
};

// Entry points of cfgmgr32.dll. All but freeLogConf must resolve for LoadCfgMgr to succeed.
struct CfgMgr {
    FirstLogConfFn firstLogConf;
    NextResDesFn nextResDes;
    ResDesDataSizeFn dataSize;
    ResDesDataFn data;
    FreeResDesFn freeResDes;
    FreeLogConfFn freeLogConf;  // optional: releases the configuration handle
};

std::optional<CfgMgr> LoadCfgMgr() {
    HMODULE module = LoadSystemLibrary(kCfgMgrPath, kCfgMgrMissing);
    if (module == nullptr) return std::nullopt;
    CfgMgr cm{Find<FirstLogConfFn>(module, "CM_Get_First_Log_Conf"),
              Find<NextResDesFn>(module, "CM_Get_Next_Res_Des"),
              Find<ResDesDataSizeFn>(module, "CM_Get_Res_Des_Data_Size"),
              Find<ResDesDataFn>(module, "CM_Get_Res_Des_Data"),
              Find<FreeResDesFn>(module, "CM_Free_Res_Des_Handle"),
              Find<FreeLogConfFn>(module, "CM_Free_Log_Conf_Handle")};
    if (!cm.firstLogConf || !cm.nextResDes || !cm.dataSize || !cm.data || !cm.freeResDes) return std::nullopt;
    return cm;
}

// Walks the descriptors of `type` from `logConf`; every error ends the walk.
std::vector<std::vector<std::uint8_t>> WalkDescriptors(const CfgMgr& cm, LOG_CONF logConf, int type,
                                                       std::size_t limit) {
    std::vector<std::vector<std::uint8_t>> found;
    const auto resource = static_cast<RESOURCEID>(type);
    RES_DES current = 0;
    // The first descriptor of the type is fetched from the configuration handle; a failure gives
    // an empty list.
    if (cm.nextResDes(&current, logConf, resource, nullptr, 0) != CR_SUCCESS) return found;
    while (current != 0 && found.size() < limit) {
        ULONG size = 0;
        // A descriptor larger than 1000 bytes ends the walk, so only the descriptors before it are
        // kept.
        if (cm.dataSize(&size, current, 0) != CR_SUCCESS || size > kResourceBufferBytes) break;
        std::vector<std::uint8_t> buffer(kResourceBufferBytes, 0);
        if (cm.data(current, buffer.data(), size, 0) != CR_SUCCESS) break;
        // The buffer is cut to the reported size, so a zero-size descriptor gives an empty entry.
        buffer.resize(size);
        found.push_back(std::move(buffer));
        RES_DES next = 0;
        // The next descriptor is fetched from the current one before the current handle is freed,
        // since the current one is that lookup's starting point.
        const bool nextExists = cm.nextResDes(&next, current, resource, nullptr, 0) == CR_SUCCESS;
        cm.freeResDes(current);
        // A failed next lookup sets current to 0, which ends the loop just as the end of the list
        // does.
        current = nextExists ? next : 0;
    }
    // Reached when the limit stops the loop or a data read fails; the handle still held is freed
    // here.
    if (current != 0) cm.freeResDes(current);
    return found;
}

// Each call builds a fresh device set and lists names in enumeration order, taking the friendly
// name first and the device description second.
std::vector<std::wstring> NetDeviceNames(void* /*context*/, std::size_t limit) {
    std::vector<std::wstring> names;
    NetDeviceSet set;
    if (!set.Valid()) return names;
    SP_DEVINFO_DATA data{};
    // The loop ends at the limit, at the end of the set, or at the first device with neither name.
    for (std::size_t i = 0; i < limit && set.Member(static_cast<int>(i), data); ++i) {
        auto name = set.Property(data, kPropertyFriendlyName);
        if (!name) name = set.Property(data, kPropertyDeviceDesc);
        if (!name) break;
        names.push_back(*name);
    }
    return names;
}

// A fresh set is enumerated again, and member indexes it in the same enumeration order the name
// list used.
std::vector<std::vector<std::uint8_t>> NetResourceData(void* /*context*/, int member, int type, std::size_t limit) {
    if (type < kFirstResourceType || type > kLastResourceType) return {};
    NetDeviceSet set;
    SP_DEVINFO_DATA data{};
    if (!set.Valid() || !set.Member(member, data)) return {};
    const auto cm = LoadCfgMgr();
    if (!cm) return {};
    LOG_CONF logConf = 0;
    CONFIGRET result = cm->firstLogConf(&logConf, data.DevInst, kAllocLogConf);
    // The allocated configuration is tried first; the boot configuration is read only when no
    // allocated one exists.
    if (result == kNoMoreLogConf) result = cm->firstLogConf(&logConf, data.DevInst, kBootLogConf);
    if (result != CR_SUCCESS) return {};
    auto found = WalkDescriptors(*cm, logConf, type, limit);
    // The configuration handle is freed only when the library exports that function.
    if (cm->freeLogConf != nullptr) cm->freeLogConf(logConf);
    return found;
}

constexpr NetDeviceSource kWin32NetDevices = {
    .context = nullptr,
    .device_names = NetDeviceNames,
    .resource_data = NetResourceData,
};

}  // namespace

// Both sources are static tables, so the returned references stay valid for the program's whole
// run.
const RegistryReader& win32_registry() { return kWin32Registry; }

const NetDeviceSource& win32_net_devices() { return kWin32NetDevices; }

}  // namespace desk
