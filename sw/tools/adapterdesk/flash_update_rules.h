// The Flash Update page's rules: its fixed texts, the image folder taken
// from the program's path, the adapter a job acts on, and what follows an
// update once the library call has returned.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "library_calls.h"

namespace desk {

inline constexpr const wchar_t* kProgramFileName = L"adapterdesk.exe";
inline constexpr const wchar_t* kClickBrowseText = L"( Click \"Browse\" to select... )";
inline constexpr const wchar_t* kSelectBoardText = L"Please Select Board First From Left Side Tree!";
inline constexpr const wchar_t* kUpdateCompletedText = L"Flashing process is completed";
inline constexpr const wchar_t* kRestoreCompletedText = L"Restore and Backup firmware process is completed";
inline constexpr const wchar_t* kRestoreFailedText = L"Restore and Backup has not been completed on the selected file";
inline constexpr const wchar_t* kBrowseTitle = L"Please select the directory of the Corvel NIC image files";

// A text of more than one character loses every "adapterdesk.exe" in it and
// ends in a backslash: the program's own path becomes its directory.
std::wstring image_directory_of(std::wstring path);

// The adapter index a job passes to the library: the selected device
// itself. Without a selected adapter (device negative) there is no job: an
// update or restore acts on the board the user chose or on none, never on
// adapter 0 instead.
std::optional<std::int32_t> job_adapter_index(std::int32_t device);

// What follows an update once the library call has returned.
enum class UpdateEnding {
    kCompleted,           // "Flashing process is completed", restart prompt
    kFailedFlashTouched,  // failure message, restart prompt (the flash changed)
    kFailedUntouched,     // failure message, end of the operation
};

// nullopt: the library or its export could not be had, so nothing ran.
UpdateEnding update_ending_for(ExportResult result);

// The failure message of an update: the result code and its meaning.
std::wstring update_failed_text(ExportResult result);

// The meaning of a library result code, from the suite's table of result
// codes; "an unknown failure" for codes the library does not use.
std::wstring result_meaning(std::int32_t result);

}  // namespace desk
