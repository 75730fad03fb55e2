/*
 * Binds adapterlib.dll's exports into one desk::LibraryExports table and turns failure
 * descriptions into message boxes. Every table entry forwards to Call. Call gets the module
 * through the context: the handle pointed at, or a fresh LoadLibraryW when the context is null. It
 * then looks the export up by name and calls it through the export's function type.
 * KeptLibraryExports copies the constant table and points its context at a caller's handle, and
 * FreshLibraryExports hands out the table as it is. LibraryFailureBoxes builds a failure table
 * whose context is the owner window.
 */
#include "library_exports.h"

#include "adapterlib.h"
#include "dialog.h"
#include "record_fields.h"

namespace {

using desk::ExportResult;

constexpr const wchar_t* kLibraryName = L"adapterlib.dll";
constexpr const wchar_t* kLoadingErrorText = L"Error in Loading adapterlib.dll";
constexpr const wchar_t* kErrorPrefix = L"error";

// The table's context: the kept handle, or null to load the library afresh.
HMODULE LibraryFor(void* context) {
    // A non-null context is read as a pointer to a handle, so a kept handle that is null skips
    // every call rather than loading. A null context runs LoadLibraryW on every call.
    return context != nullptr ? *static_cast<const HMODULE*>(context) : LoadAdapterLibrary();
}

// Calls the export `sExportName` as a function of type Fn (one of the
// ADAPTERLIB_FN_* types); nullopt when the library or the export is missing.
template <typename Fn, typename... Args>
ExportResult Call(void* context, const char* sExportName, Args... args) {
    const HMODULE hLibrary = LibraryFor(context);
    if (hLibrary == nullptr) return std::nullopt;
    const FARPROC pProc = GetProcAddress(hLibrary, sExportName);
    if (pProc == nullptr) return std::nullopt;
    // The FARPROC is cast through void* to the export's function type, and the arguments are
    // passed on by value as given.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(pProc))(args...);
}

// Every entry calls its export by name through Call.
constexpr desk::LibraryExports kExports = {
    .context = nullptr,
    .GetAdapterInfo = [](void* context, std::int32_t iIndex, void* caAdapterInfo) {
        // Captureless lambdas convert to the table's plain function pointers, which lets the whole
        // table be constexpr.
        return Call<ADAPTERLIB_FN_GetAdapterInfo>(context, "GetAdapterInfo", iIndex, caAdapterInfo);
    },
    .GetBoardInfo = [](void* context, std::int32_t iIndex, void* caInfo, void* caCorvelInfo) {
        return Call<ADAPTERLIB_FN_GetBoardInfo>(context, "GetBoardInfo", iIndex, caInfo, caCorvelInfo);
    },
    .GetPortNumber = [](void* context, std::int32_t iIndex) {
        return Call<ADAPTERLIB_FN_GetPortNumber>(context, "GetPortNumber", iIndex);
    },
    .GetBoardFirmwareVersion = [](void* context, std::int32_t iIndex, void* caVersion) {
        return Call<ADAPTERLIB_FN_GetBoardFirmwareVersion>(context, "GetBoardFirmwareVersion", iIndex, caVersion);
    },
    .GetBoardBiosVersion = [](void* context, std::int32_t iIndex, void* caVersion) {
        return Call<ADAPTERLIB_FN_GetBoardBiosVersion>(context, "GetBoardBiosVersion", iIndex, caVersion);
    },
    .GetLinkStatus = [](void* context, std::int32_t iIndex) {
        return Call<ADAPTERLIB_FN_GetLinkStatus>(context, "GetLinkStatus", iIndex);
    },
    .GetMacAddr = [](void* context, std::int32_t iIndex, char* caMac) {
        return Call<ADAPTERLIB_FN_GetMacAddr>(context, "GetMacAddr", iIndex, caMac);
    },
    .GetDiagnosticsInfo = [](void* context, std::int32_t iIndex, void* caDiagInfo) {
        return Call<ADAPTERLIB_FN_GetDiagnosticsInfo>(context, "GetDiagnosticsInfo", iIndex, caDiagInfo);
    },
    .RunDiagTests = [](void* context, std::int32_t iIndex, std::uint32_t uTestFlags) {
        return Call<ADAPTERLIB_FN_RunDiagTests>(context, "RunDiagTests", iIndex, uTestFlags);
    },
    .GetFirmwareFileVersion = [](void* context, const char* sDirectory, std::int32_t* piVersion) {
        return Call<ADAPTERLIB_FN_GetFirmwareFileVersion>(context, "GetFirmwareFileVersion", sDirectory, piVersion);
    },
    .UpdateFlash = [](void* context, std::int32_t iIndex, const char* sDirectory) {
        return Call<ADAPTERLIB_FN_UpdateFlash>(context, "UpdateFlash", iIndex, sDirectory);
    },
    .RestoreBackupFlash = [](void* context, std::int32_t iIndex, const char* sBackupPath) {
        return Call<ADAPTERLIB_FN_RestoreBackupFlash>(context, "RestoreBackupFlash", iIndex, sBackupPath);
    },
    .GetFlashProgressInfo = [](void* context, void* caProgress) {
        return Call<ADAPTERLIB_FN_GetFlashProgressInfo>(context, "GetFlashProgressInfo", caProgress);
    },
};

// The failure table's context is the owner window itself, cast back.
HWND OwnerOf(void* context) { return static_cast<HWND>(context); }

void BindingFailureBoxes(void* context, const char* sDescription) {
    ShowMessage(OwnerOf(context), kLoadingErrorText);
    // The prefix is joined with no space, so the description "bad" shows as "errorbad".
    ShowMessage(OwnerOf(context), kErrorPrefix + desk::widen_bytes(sDescription));
}

void FillFailureBoxes(void* context, const char* sDescription) {
    ShowMessage(OwnerOf(context), kLoadingErrorText);
    ShowMessage(OwnerOf(context), desk::widen_bytes(sDescription));
}

}  // namespace

HMODULE LoadAdapterLibrary() { return LoadLibraryW(kLibraryName); }

desk::LibraryExports KeptLibraryExports(const HMODULE* phLibrary) {
    desk::LibraryExports exports = kExports;
    // The const_cast only fits the handle into the table's void* context, and LibraryFor only
    // reads through it. Because the handle is read at each call, a handle stored after this copy
    // is still seen.
    exports.context = const_cast<HMODULE*>(phLibrary);
    return exports;
}

// The shared constant table has a null context, so each call loads the library by name again.
const desk::LibraryExports& FreshLibraryExports() { return kExports; }

desk::FailureMessages LibraryFailureBoxes(HWND hOwner) {
    // The owner window itself is the context. Both operations show the loading error first and the
    // description second.
    return {.context = hOwner, .binding_failure = BindingFailureBoxes, .fill_failure = FillFailureBoxes};
}
