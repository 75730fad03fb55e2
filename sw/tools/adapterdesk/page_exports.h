// The library exports the pages call, behind an interface so that the page
// logic runs without the library in unit tests. Every call looks its export
// up afresh; nullopt means the library or the export could not be had and
// nothing was called. A failure raised while the call and the processing of
// its result run is thrown as a std::exception.
#pragma once

#include <cstdint>
#include <optional>

namespace desk {

using ExportResult = std::optional<std::int32_t>;

class PageExports {
public:
    virtual ~PageExports() = default;

    virtual ExportResult GetBoardInfo(std::int32_t index, void* boardInfo, void* summary) = 0;
    virtual ExportResult GetBoardFirmwareVersion(std::int32_t index, void* version) = 0;
    virtual ExportResult GetBoardBiosVersion(std::int32_t index, void* version) = 0;
    virtual ExportResult GetLinkStatus(std::int32_t index) = 0;
    virtual ExportResult GetMacAddr(std::int32_t index, char* macText) = 0;
    virtual ExportResult GetDiagnosticsInfo(std::int32_t index, void* diagInfo) = 0;
    virtual ExportResult RunDiagTests(std::int32_t index, std::uint32_t testFlags) = 0;
    virtual ExportResult GetFirmwareFileVersion(const char* directory, std::int32_t* version) = 0;
    virtual ExportResult UpdateFlash(std::int32_t index, const char* directory) = 0;
    virtual ExportResult RestoreBackupFlash(std::int32_t index, const char* backupPath) = 0;
    virtual ExportResult GetFlashProgressInfo(void* progress) = 0;
};

// Message boxes the page logic asks for when a call fails.
class FailureMessages {
public:
    virtual ~FailureMessages() = default;
    // "Error in Loading adapterlib.dll", then "error" and the description.
    virtual void BindingFailure(const char* description) = 0;
    // "Error in Loading adapterlib.dll", then the description alone.
    virtual void FillFailure(const char* description) = 0;
};

inline constexpr const wchar_t* kLoadingErrorText = L"Error in Loading adapterlib.dll";
inline constexpr const wchar_t* kErrorPrefix = L"error";

}  // namespace desk
