/*
 * Implements the page exports over adapterlib.dll: every method first takes a binding from Bind,
 * the main window's when one was given and otherwise a fresh load by name, then calls the export
 * named by its string with the function type from adapterlib.h. The two failure-message methods
 * show their pair of boxes in order, owned by the stored window.
 */
#include "page_exports_win32.h"

#include "adapterlib.h"
#include "message_box.h"
#include "text_convert.h"

using desk::ExportResult;

// Only a pointer is kept, so the main window's binding must outlive this object.
LibraryPageExports::LibraryPageExports(const LibraryBinding& mainWindowLibrary)
    : mainWindowLibrary_(&mainWindowLibrary) {}

// Leaves the pointer null, so every Bind loads the library by name.
LibraryPageExports::LibraryPageExports() = default;

LibraryBinding LibraryPageExports::Bind() const {
    // Returns the main window's binding by value, or a new load by name when no pointer was given.
    return mainWindowLibrary_ != nullptr ? *mainWindowLibrary_ : LibraryBinding::LoadByName();
}

ExportResult LibraryPageExports::GetBoardInfo(std::int32_t index, void* boardInfo, void* summary) {
    // The template argument and the export name must name the same function; each of the other
    // methods follows the same pattern.
    return Bind().Call<ADAPTERLIB_FN_GetBoardInfo>("GetBoardInfo", index, boardInfo, summary);
}

ExportResult LibraryPageExports::GetBoardFirmwareVersion(std::int32_t index, void* version) {
    return Bind().Call<ADAPTERLIB_FN_GetBoardFirmwareVersion>("GetBoardFirmwareVersion", index, version);
}

ExportResult LibraryPageExports::GetBoardBiosVersion(std::int32_t index, void* version) {
    return Bind().Call<ADAPTERLIB_FN_GetBoardBiosVersion>("GetBoardBiosVersion", index, version);
}

ExportResult LibraryPageExports::GetLinkStatus(std::int32_t index) {
    return Bind().Call<ADAPTERLIB_FN_GetLinkStatus>("GetLinkStatus", index);
}

ExportResult LibraryPageExports::GetMacAddr(std::int32_t index, char* macText) {
    return Bind().Call<ADAPTERLIB_FN_GetMacAddr>("GetMacAddr", index, macText);
}

ExportResult LibraryPageExports::GetDiagnosticsInfo(std::int32_t index, void* diagInfo) {
    return Bind().Call<ADAPTERLIB_FN_GetDiagnosticsInfo>("GetDiagnosticsInfo", index, diagInfo);
}

ExportResult LibraryPageExports::RunDiagTests(std::int32_t index, std::uint32_t testFlags) {
    return Bind().Call<ADAPTERLIB_FN_RunDiagTests>("RunDiagTests", index, testFlags);
}

ExportResult LibraryPageExports::GetFirmwareFileVersion(const char* directory, std::int32_t* version) {
    return Bind().Call<ADAPTERLIB_FN_GetFirmwareFileVersion>("GetFirmwareFileVersion", directory, version);
}

ExportResult LibraryPageExports::UpdateFlash(std::int32_t index, const char* directory) {
    return Bind().Call<ADAPTERLIB_FN_UpdateFlash>("UpdateFlash", index, directory);
}

ExportResult LibraryPageExports::RestoreBackupFlash(std::int32_t index, const char* backupPath) {
    return Bind().Call<ADAPTERLIB_FN_RestoreBackupFlash>("RestoreBackupFlash", index, backupPath);
}

ExportResult LibraryPageExports::GetFlashProgressInfo(void* progress) {
    return Bind().Call<ADAPTERLIB_FN_GetFlashProgressInfo>("GetFlashProgressInfo", progress);
}

void PageFailureMessages::BindingFailure(const char* description) {
    ShowMessage(owner_, desk::kLoadingErrorText);
    // No separator: a description "bad" shows as "errorbad".
    ShowMessage(owner_, desk::kErrorPrefix + WidenBytes(description));
}

void PageFailureMessages::FillFailure(const char* description) {
    ShowMessage(owner_, desk::kLoadingErrorText);
    // Unlike BindingFailure, the second box carries no "error" prefix.
    ShowMessage(owner_, WidenBytes(description));
}
