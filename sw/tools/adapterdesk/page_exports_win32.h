// The pages' calls into adapterlib.dll. Two bindings: the main window's
// (the handle it loaded at start-up) for the Information and Diagnostics
// fills, and the pages' own, which loads "adapterlib.dll" by name again for
// every call (never freed). Either way the export is looked up by name at
// every call. Also the message boxes of failed calls.
#ifndef ADAPTERDESK_PAGE_EXPORTS_WIN32_H
#define ADAPTERDESK_PAGE_EXPORTS_WIN32_H

#include <windows.h>

#include "lib_binding.h"
#include "page_exports.h"

class LibraryPageExports : public desk::PageExports {
public:
    // Calls through the main window's library handle.
    explicit LibraryPageExports(const LibraryBinding& mainWindowLibrary);
    // Loads the library by name for every call.
    LibraryPageExports();

    desk::ExportResult GetBoardInfo(std::int32_t index, void* boardInfo, void* summary) override;
    desk::ExportResult GetBoardFirmwareVersion(std::int32_t index, void* version) override;
    desk::ExportResult GetBoardBiosVersion(std::int32_t index, void* version) override;
    desk::ExportResult GetLinkStatus(std::int32_t index) override;
    desk::ExportResult GetMacAddr(std::int32_t index, char* macText) override;
    desk::ExportResult GetDiagnosticsInfo(std::int32_t index, void* diagInfo) override;
    desk::ExportResult RunDiagTests(std::int32_t index, std::uint32_t testFlags) override;
    desk::ExportResult GetFirmwareFileVersion(const char* directory, std::int32_t* version) override;
    desk::ExportResult UpdateFlash(std::int32_t index, const char* directory) override;
    desk::ExportResult RestoreBackupFlash(std::int32_t index, const char* backupPath) override;
    desk::ExportResult GetFlashProgressInfo(void* progress) override;

private:
    LibraryBinding Bind() const;

    const LibraryBinding* mainWindowLibrary_ = nullptr;
};

// The failure messages of a page, owned by `owner` (null: no owner).
class PageFailureMessages : public desk::FailureMessages {
public:
    explicit PageFailureMessages(HWND owner) : owner_(owner) {}
    void BindingFailure(const char* description) override;
    void FillFailure(const char* description) override;

private:
    HWND owner_;
};

#endif
