// The two platform choosers of the Flash Update page: the shell's folder
// browser (Browse) and the standard open-file dialog (Restore Backup
// Firmware). Both are modal to their owner, the main window, so that the
// tree cannot change the selected board while one is open. Behind an
// interface so that tests can answer them.
#ifndef ADAPTERDESK_PATH_CHOOSER_H
#define ADAPTERDESK_PATH_CHOOSER_H

#include <windows.h>

#include <string>

class PathChooser {
public:
    virtual ~PathChooser() = default;
    // The chosen folder, empty when cancelled.
    virtual std::wstring ChooseFolder(HWND owner, const std::wstring& title) = 0;
    // The chosen file, empty when cancelled.
    virtual std::wstring ChooseFile(HWND owner) = 0;
};

// The shell's folder browser and the standard open-file dialog.
class Win32PathChooser : public PathChooser {
public:
    std::wstring ChooseFolder(HWND owner, const std::wstring& title) override;
    std::wstring ChooseFile(HWND owner) override;
};

#endif
