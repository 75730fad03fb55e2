// The library's exports as one operation table and the message boxes a
// failed call asks for: what every scan and fill of the desktop tool calls,
// bound to the loaded library in the program and to stand-ins in tests.
#pragma once

#include <cstdint>
#include <optional>

namespace desk {

// What an export call gives: its result, or nullopt when the library or the
// export could not be had and nothing was called.
using ExportResult = std::optional<std::int32_t>;

// The exports the desktop tool calls, one operation each, named as
// exported. Every operation gets `context`: which loaded library to call
// (the Win32 binding looks the export up by name at every call) or the
// state of a test's stand-in. A failure raised while a call and the
// processing of its result run is thrown as a std::exception.
struct LibraryExports {
    void* context;
    ExportResult (*GetAdapterInfo)(void* context, std::int32_t index, void* adapter_info);
    ExportResult (*GetBoardInfo)(void* context, std::int32_t index, void* board_info, void* board_summary);
    ExportResult (*GetPortNumber)(void* context, std::int32_t index);
    ExportResult (*GetBoardFirmwareVersion)(void* context, std::int32_t index, void* version);
    ExportResult (*GetBoardBiosVersion)(void* context, std::int32_t index, void* version);
    ExportResult (*GetLinkStatus)(void* context, std::int32_t index);
    ExportResult (*GetMacAddr)(void* context, std::int32_t index, char* mac_text);
    ExportResult (*GetDiagnosticsInfo)(void* context, std::int32_t index, void* diag_info);
    ExportResult (*RunDiagTests)(void* context, std::int32_t index, std::uint32_t test_flags);
    ExportResult (*GetFirmwareFileVersion)(void* context, const char* directory, std::int32_t* version);
    ExportResult (*UpdateFlash)(void* context, std::int32_t index, const char* directory);
    ExportResult (*RestoreBackupFlash)(void* context, std::int32_t index, const char* backup_path);
    ExportResult (*GetFlashProgressInfo)(void* context, void* progress);
};

// The message boxes the logic asks for when a library call fails; every
// operation gets `context` (the owner window, or a test's recorder).
struct FailureMessages {
    void* context;
    // "Error in Loading adapterlib.dll", then "error" and the description.
    void (*binding_failure)(void* context, const char* description);
    // "Error in Loading adapterlib.dll", then the description alone.
    void (*fill_failure)(void* context, const char* description);
};

}  // namespace desk
