// TabPageFlashUpdate: the Flash Update page (template 131). Shows the
// board's firmware version and the version of the ROM image in a chosen
// directory, and runs a firmware update or a backup restore on a worker
// thread while a 2000 ms timer polls the library's progress record. The
// page loads the library again for every call it makes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "board_model.h"
#include "dialog.h"
#include "page_host.h"
#include "update_progress.h"

// The page's two platform choosers: the shell's folder browser (Browse) and
// the standard open-file dialog (Restore Backup Firmware). The page opens
// them modal to the main window, so that the tree cannot change the selected
// board while one is open. Tests answer them instead; every operation gets
// `context`.
struct PathChooser {
    void* context;
    // The chosen folder, empty when cancelled.
    std::wstring (*ChooseFolder)(void* context, HWND hOwner, const std::wstring& sTitle);
    // The chosen file, empty when cancelled.
    std::wstring (*ChooseFile)(void* context, HWND hOwner);
};

// The shell's folder browser and the standard open-file dialog.
const PathChooser& PlatformPathChooser();

// What a worker thread is started with; it shares nothing else with the page.
struct FlashJob {
    std::wstring sPath;  // image directory (update) or backup file (restore)
    std::int32_t iAdapterIndex = 0;
};

class TabPageFlashUpdate : public Dialog {
public:
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kTimerMs = 2000;
    static constexpr const wchar_t* kUpdateOperation = L"UpdateFlash";
    static constexpr const wchar_t* kRestoreOperation = L"RestoreBackup";

    explicit TabPageFlashUpdate(const PageHost& host);

    // The main window's selection, copied in on every selection change.
    desk::Selection selection;

    void Update();
    void Clear();
    // The end of a flash operation (WM_USER + 3 at the main window).
    void OnFlashEnd();

    const std::wstring& OperationName() const { return sOperation; }

    // Replaces the folder browser and open-file dialog (nullptr restores
    // the platform's). For tests.
    static void SetPathChooser(const PathChooser* pChooser);

protected:
    bool OnCommand(int iId, int iNotifyCode) override;
    bool OnTimer(UINT_PTR uTimerId) override;
    bool OnMessage(UINT uMessage, WPARAM wParam, LPARAM lParam, LRESULT& iResult) override;

private:
    struct VersionCheck {
        bool bOk = false;
        std::wstring sVersion;
    };

    VersionCheck CheckDirectory(const std::wstring& sDirectory);
    std::wstring BoardFirmwareVersion();
    void ApplyVisibility();
    std::wstring ChooseModally(const std::function<std::wstring(HWND)>& choose);
    void Browse();
    void StartUpdate();
    void StartRestore();
    void BeginOperation(const wchar_t* sName);
    void ShowUpdateStage(std::int32_t iStageField);
    void ShowRestoreTick();
    void ShowProgress(const std::wstring& sStageText);
    void WorkerNotStarted();
    void EnableFlashButtons(bool bBrowse, bool bUpdate, bool bRestore);
    void ShowBusyControls(bool bVisible);
    void ActivateMain();

    const PageHost host;
    FlashJob updateJob;  // its path: the folder chosen with Browse since the last page update, if its image read
    FlashJob restoreJob;
    std::wstring sOperation;
    desk::ProgressBarModel bar;
    desk::UpdateProgress updateProgress;
    desk::RestoreProgress restoreProgress;
    bool bRunning = false;  // from the start of an operation to its end routine
    bool bUpdateWorkerStarted = false;
    bool bRestoreWorkerStarted = false;
};
