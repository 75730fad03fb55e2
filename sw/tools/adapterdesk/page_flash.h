// TabPageFlashUpdate: the Flash Update page (template 131). Shows the
// board's firmware version and the version of the ROM image in a chosen
// directory, and runs a firmware update or a backup restore on a worker
// thread while a 2000 ms timer polls the library's progress record.
#ifndef ADAPTERDESK_PAGE_FLASH_H
#define ADAPTERDESK_PAGE_FLASH_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "desk_model.h"
#include "dialog.h"
#include "flash_stage_display.h"
#include "flash_workers.h"
#include "path_chooser.h"
#include "progress_bar_model.h"

class TabPageFlashUpdate : public Dialog {
public:
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kTimerMs = 2000;
    static constexpr const wchar_t* kUpdateOperation = L"UpdateFlash";
    static constexpr const wchar_t* kRestoreOperation = L"RestoreBackup";

    explicit TabPageFlashUpdate(DeskModel& desk);

    int32_t iBoard = -1;
    int32_t iPort = -1;
    int32_t iDevice = -1;

    void Update();
    void Clear();
    // The end of a flash operation (WM_USER + 3 at the main window).
    void OnFlashEnd();

    const std::wstring& OperationName() const { return operation_; }

    // Replaces the folder browser and open-file dialog (nullptr restores
    // the platform's). For tests.
    static void SetPathChooser(PathChooser* chooser);

protected:
    bool OnCommand(int id, int notifyCode) override;
    bool OnTimer(UINT_PTR timerId) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    struct VersionCheck {
        bool ok = false;
        std::wstring version;
    };

    VersionCheck CheckDirectory(const std::wstring& directory);
    std::wstring ProgramDirectory() const;
    std::wstring BoardFirmwareVersion();
    void ApplyVisibility();
    std::wstring ChooseModally(const std::function<std::wstring(HWND)>& choose);
    void Browse();
    void StartUpdate();
    void StartRestore();
    void BeginOperation(const wchar_t* name);
    void ShowUpdateStage(std::int32_t stageField);
    void ShowRestoreTick();
    void ShowProgress(const std::wstring& stageText);
    void WorkerNotStarted();
    void EnableFlashButtons(bool browse, bool update, bool restore);
    void ShowBusyControls(bool visible);
    void ActivateMain();

    DeskModel& desk_;
    FlashJob updateJob_;  // its path: the folder chosen with Browse since the last page update, if its image read
    FlashJob restoreJob_;
    std::wstring operation_;
    desk::ProgressBarModel bar_;
    desk::UpdateProgress updateProgress_;
    desk::RestoreProgress restoreProgress_;
    bool running_ = false;  // from the start of an operation to its end routine
    bool updateWorkerStarted_ = false;
    bool restoreWorkerStarted_ = false;
};

#endif
