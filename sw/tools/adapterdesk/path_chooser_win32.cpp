/*
 * Implements the two Win32 choosers behind PathChooser; each returns an empty string when the user
 * cancels or the dialog fails.
 */
#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>

#include <array>

#include "path_chooser.h"

namespace {
constexpr UINT kNoNewFolderButton = 0x200;  // BIF_NONEWFOLDERBUTTON
constexpr std::size_t kFilePathChars = 1024;
}  // namespace

// No root: the browser starts at the platform's default place.
std::wstring Win32PathChooser::ChooseFolder(HWND owner, const std::wstring& title) {
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pidlRoot = nullptr;
    info.lpszTitle = title.c_str();
    info.ulFlags = kNoNewFolderButton;
    LPITEMIDLIST items = SHBrowseForFolderW(&info);
    // A null item list means the user cancelled the browser.
    if (items == nullptr) return {};
    std::array<wchar_t, MAX_PATH> path{};
    // Conversion fails for a chosen item with no file-system path, which then yields an empty
    // string.
    const bool ok = SHGetPathFromIDListW(items, path.data()) != FALSE;
    // The shell allocates the item list, so it is freed here whether or not the conversion
    // succeeded.
    CoTaskMemFree(items);
    return ok ? std::wstring(path.data()) : std::wstring();
}

// No filter, no default name or extension, the read-only box hidden.
std::wstring Win32PathChooser::ChooseFile(HWND owner) {
    // Zero-filled so the dialog opens with no initial file name.
    std::array<wchar_t, kFilePathChars> path{};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.Flags = OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&dialog)) return {};
    return path.data();
}
