// Calls into adapterlib.dll by export name. The library is loaded by its
// bare file name; every call looks its export up again with GetProcAddress,
// and a missing library or export skips the call (std::nullopt).
#ifndef ADAPTERDESK_LIB_BINDING_H
#define ADAPTERDESK_LIB_BINDING_H

#include <windows.h>

#include <cstdint>
#include <optional>

class LibraryBinding {
public:
    LibraryBinding() = default;
    explicit LibraryBinding(HMODULE module) : module_(module) {}

    // LoadLibraryW("adapterlib.dll"); the handle is never released.
    static LibraryBinding LoadByName();

    HMODULE Module() const { return module_; }
    bool Loaded() const { return module_ != nullptr; }
    bool Has(const char* exportName) const { return Lookup(exportName) != nullptr; }

    // Calls the export `exportName` as a function of type Fn (one of the
    // ADAPTERLIB_FN_* types) with `args`; std::nullopt when skipped.
    template <typename Fn, typename... Args>
    std::optional<int32_t> Call(const char* exportName, Args... args) const {
        FARPROC proc = Lookup(exportName);
        if (proc == nullptr) return std::nullopt;
        auto function = reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
        return function(args...);
    }

private:
    FARPROC Lookup(const char* exportName) const {
        return module_ == nullptr ? nullptr : GetProcAddress(module_, exportName);
    }

    HMODULE module_ = nullptr;
};

#endif
