#include "device_queries_win32.h"

#include <vector>

namespace {

constexpr REGSAM kKeyRead = 0x20019;  // KEY_READ

// Opens `key` under HKEY_LOCAL_MACHINE for reading; closes on destruction.
class RegistryKey {
public:
    explicit RegistryKey(std::wstring key) {
        // The places are written with a closing separator; the key is the same without it.
        while (!key.empty() && key.back() == L'\\') key.pop_back();
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, kKeyRead, &handle_) != ERROR_SUCCESS) {
            handle_ = nullptr;
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() {
        if (handle_ != nullptr) RegCloseKey(handle_);
    }
    HKEY Handle() const { return handle_; }

private:
    HKEY handle_ = nullptr;
};

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

bool Win32RegistryReader::KeyOpens(const std::wstring& key) { return RegistryKey(key).Handle() != nullptr; }

std::optional<std::wstring> Win32RegistryReader::ReadText(const std::wstring& key, const std::wstring& name,
                                                          std::size_t bufferBytes) {
    const RegistryKey opened(key);
    if (opened.Handle() == nullptr) return std::nullopt;
    std::vector<wchar_t> buffer(bufferBytes / sizeof(wchar_t), L'\0');
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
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
