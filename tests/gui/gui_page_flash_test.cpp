// The Flash Update page on the rig: a full firmware update of the Fiber
// board with its stages observed through the page's polls, the failed
// update, backup restores, and the restart prompt's Cancel.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "flash_update_rules.h"
#include "gui_page_fixture.h"
#include "main_window.h"
#include "page_flash.h"
#include "resource.h"
#include "sim_image_builder.h"

namespace {

namespace fs = std::filesystem;
using gui::DeskHarness;

constexpr std::size_t kFirmwareVersionAt = 0x3E8000 + 0x408;
constexpr std::size_t kSerialAt = 0x3E8000 + 0x81C;
constexpr std::size_t kFirmwareSector = 0x10000;  // sector 1: firmware content

// Answers the folder browser and the open-file dialog, noting what the
// page had done to the windows when it opened one.
class ScriptedChooser : public PathChooser {
public:
    ScriptedChooser()
        : PathChooser{.context = this,
                      .ChooseFolder =
                          [](void* c, HWND owner, const std::wstring& title) {
                              Self(c).lastTitle = title;
                              Self(c).Note(owner);
                              return Self(c).folder;
                          },
                      .ChooseFile =
                          [](void* c, HWND owner) {
                              Self(c).Note(owner);
                              return Self(c).file;
                          }} {}

    std::wstring folder;
    std::wstring file;
    std::wstring lastTitle;
    HWND lastOwner = nullptr;
    bool pageEnabledWhileOpen = true;
    HWND page = nullptr;

private:
    static ScriptedChooser& Self(void* context) { return *static_cast<ScriptedChooser*>(context); }
    void Note(HWND owner) {
        lastOwner = owner;
        pageEnabledWhileOpen = IsWindowEnabled(page) != FALSE;
    }
};

// A ROM image of the Fiber board with `firmware`, in a directory of its own.
fs::path WriteFiberImage(const std::string& dirName, cvsim::Version firmware) {
    cvsim::ImageConfig image;
    image.board_type = 11;
    image.serial = "MX7A0001";
    image.firmware = firmware;
    const fs::path dir = fs::current_path() / dirName;
    fs::create_directories(dir);
    const auto bytes = cvsim::build_image(image);
    std::ofstream(dir / "fiber_romimage", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir;
}

struct OwnedSearch {
    HWND owner;
    HWND found = nullptr;
};

// A visible dialog of this process owned by `owner` that is none of the
// main window's pages (those are never visible dialogs with a caption).
HWND OwnedDialogOf(HWND owner) {
    OwnedSearch search{owner};
    EnumWindows(
        [](HWND hwnd, LPARAM lParam) -> BOOL {
            auto* s = reinterpret_cast<OwnedSearch*>(lParam);
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd)) return TRUE;
            if (GetWindow(hwnd, GW_OWNER) != s->owner) return TRUE;
            if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CAPTION) != WS_CAPTION) return TRUE;
            s->found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class FlashPageTest : public testing::Test {
protected:
    static void SetUpTestSuite() { rig = pages::UsePagesRig(); }

    void SetUp() override {
        chooser.page = Page();
        TabPageFlashUpdate::SetPathChooser(&chooser);
    }
    void TearDown() override { TabPageFlashUpdate::SetPathChooser(nullptr); }

    HWND Page() const { return desk.Page(pages::kFlashTab); }
    std::wstring Text(int id) const { return DeskHarness::Text(Page(), id); }
    bool Enabled(int id) const { return DeskHarness::Enabled(Page(), id); }
    bool Visible(int id) const { return DeskHarness::Visible(Page(), id); }
    int BarPos() const { return static_cast<int>(SendDlgItemMessageW(Page(), IDC_FLASH_PROGRESS, PBM_GETPOS, 0, 0)); }

    void OpenFiberBoard() {
        desk.SelectNode(pages::kFiberBoard);
        desk.ClickTab(pages::kFlashTab);
    }

    // Polls the page (its timer message, without waiting two seconds for
    // it) until `done` holds; returns every distinct stage text seen.
    std::vector<std::wstring> PollUntil(const std::function<bool()>& done) {
        std::vector<std::wstring> seen;
        const bool finished = DeskHarness::WaitUntil([&] {
            if (done()) return true;
            SendMessageW(Page(), WM_TIMER, TabPageFlashUpdate::kTimerId, 0);
            const std::wstring text = Text(IDC_STAGE_TEXT);
            if (Visible(IDC_STAGE_TEXT) && (seen.empty() || seen.back() != text)) seen.push_back(text);
            return false;
        });
        EXPECT_TRUE(finished) << "the operation did not end in time";
        return seen;
    }

    // Presses Cancel on the restart prompt and waits for the page to be idle.
    void CancelPrompt(HWND prompt) {
        PostMessageW(GetDlgItem(prompt, IDC_REBOOT_CANCEL), BM_CLICK, 0, 0);
        EXPECT_TRUE(DeskHarness::WaitUntil([&] { return pages::RebootPrompt() == nullptr && IsWindowEnabled(desk.Main()); }));
    }

    void ExpectIdle() {
        EXPECT_TRUE(IsWindowEnabled(desk.Main()));
        EXPECT_TRUE(DeskHarness::Enabled(desk.Main(), IDC_EXIT));
        EXPECT_TRUE(Enabled(IDC_BROWSE));
        EXPECT_TRUE(Enabled(IDC_RESTORE_BACKUP));
        EXPECT_FALSE(Enabled(IDC_UPDATE_FIRMWARE));
        for (int id : {IDC_STAGE_TEXT, IDC_FLASH_PROGRESS, IDC_WARNING_OFFLINE, IDC_WARNING_SENSITIVE}) {
            EXPECT_FALSE(Visible(id)) << id;
        }
        EXPECT_FALSE(KillTimer(Page(), TabPageFlashUpdate::kTimerId)) << "the progress timer still runs";
    }

    static inline std::string rig;
    ScriptedChooser chooser;
    DeskHarness desk;
};

TEST_F(FlashPageTest, PortNodeOnlyAsksForABoard) {
    desk.SelectNode(pages::kTwinPort1);
    desk.ClickTab(pages::kFlashTab);
    EXPECT_TRUE(Visible(IDC_FLASH_MESSAGE));
    EXPECT_EQ(Text(IDC_FLASH_MESSAGE), L"Please Select Board First From Left Side Tree!");
    for (int id : {IDC_FIRMWARE_GROUP, IDC_BROWSE, IDC_UPDATE_FIRMWARE, IDC_RESTORE_BACKUP, IDC_MAC_GROUP,
                   IDC_SET_MAC, IDC_STAGE_TEXT, IDC_WARNING_OFFLINE}) {
        EXPECT_FALSE(Visible(id)) << id;
    }
    pages::Screenshot("page_flash_port");
}

TEST_F(FlashPageTest, FullUpdateShowsItsStagesAndWritesTheImage) {
    const fs::path images = WriteFiberImage("images_357", {3, 5, 7});
    const auto image = pages::ReadFlashFile(images.string(), "fiber_romimage");
    OpenFiberBoard();
    EXPECT_FALSE(Text(IDC_FIRMWARE_VERSION).empty());
    // No image beside the test program: Browse first.
    EXPECT_EQ(Text(IDC_NEW_FIRMWARE_VERSION), L"( Click \"Browse\" to select... )");
    EXPECT_FALSE(Enabled(IDC_UPDATE_FIRMWARE));
    EXPECT_FALSE(Visible(IDC_FLASH_MESSAGE));
    EXPECT_TRUE(Visible(IDC_RESTORE_BACKUP));

    chooser.folder = images.wstring();
    desk.ClickButton(Page(), IDC_BROWSE);
    EXPECT_EQ(chooser.lastTitle, L"Please select the directory of the Corvel NIC image files");
    EXPECT_EQ(Text(IDC_NEW_FIRMWARE_VERSION), L"3.5.7");
    ASSERT_TRUE(Enabled(IDC_UPDATE_FIRMWARE));
    pages::Screenshot("page_flash_board");

    desk.ClickButton(Page(), IDC_UPDATE_FIRMWARE);
    EXPECT_FALSE(IsWindowEnabled(desk.Main()));
    EXPECT_FALSE(DeskHarness::Enabled(desk.Main(), IDC_EXIT));
    EXPECT_FALSE(Enabled(IDC_BROWSE));
    EXPECT_EQ(desk.Window().FlashPage()->OperationName(), L"UpdateFlash");

    bool shot = false;
    const auto stages = PollUntil([&] {
        if (!shot && Visible(IDC_FLASH_PROGRESS)) {
            pages::Screenshot("page_flash_progress");
            shot = true;
        }
        return pages::RebootPrompt() != nullptr;
    });
    const HWND prompt = pages::RebootPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(desk.Messages().Contains(L"Flashing process is completed"));
    // The timer keeps polling while the prompt is open: the last stage.
    SendMessageW(Page(), WM_TIMER, TabPageFlashUpdate::kTimerId, 0);
    EXPECT_EQ(Text(IDC_STAGE_TEXT), L"( Updating : stage 9 of 9 stages ):- Finished");
    EXPECT_EQ(BarPos(), 100);
    // The polls saw the update move through its stages, never backwards.
    ASSERT_GE(stages.size(), 2u);
    int previous = -1;
    for (const auto& text : stages) {
        ASSERT_EQ(text.rfind(L"( Updating : stage ", 0), 0u) << text;
        const int stage = std::stoi(text.substr(19));
        EXPECT_GE(stage, previous) << text;
        previous = stage;
    }
    pages::Screenshot("page_flash_prompt");

    CancelPrompt(prompt);
    ExpectIdle();

    // The flash holds the image's firmware and kept the board's serial number.
    const auto flash = pages::ReadFlashFile(rig, "fiber.flash");
    ASSERT_EQ(flash.size(), image.size());
    EXPECT_EQ(std::vector<std::uint8_t>(flash.begin() + kFirmwareVersionAt, flash.begin() + kFirmwareVersionAt + 4),
              (std::vector<std::uint8_t>{3, 5, 7, 0}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&flash[kSerialAt])), "MX7A0001");
    EXPECT_TRUE(std::equal(flash.begin() + kFirmwareSector, flash.begin() + 2 * kFirmwareSector,
                           image.begin() + kFirmwareSector));
    // The next page update reads the new version from the board.
    desk.SelectNode(pages::kTwinBoard);
    desk.SelectNode(pages::kFiberBoard);
    EXPECT_EQ(Text(IDC_FIRMWARE_VERSION), L"3.5.7");
}

TEST_F(FlashPageTest, UpdateThatFailsSaysWhyAndReturnsToIdleWithoutTheRestartPrompt) {
    const fs::path images = WriteFiberImage("images_gone", {3, 6, 1});
    OpenFiberBoard();
    chooser.folder = images.wstring();
    desk.ClickButton(Page(), IDC_BROWSE);
    ASSERT_TRUE(Enabled(IDC_UPDATE_FIRMWARE));
    const auto before = pages::ReadFlashFile(rig, "fiber.flash");
    fs::remove(images / "fiber_romimage");  // the image vanishes before the update

    desk.ClickButton(Page(), IDC_UPDATE_FIRMWARE);
    PollUntil([&] { return IsWindowEnabled(desk.Main()) != FALSE; });
    const auto texts = desk.Messages().Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(L"Firmware update failed with result ", 0), 0u) << texts[0];
    EXPECT_EQ(pages::RebootPrompt(), nullptr);
    ExpectIdle();
    EXPECT_EQ(pages::ReadFlashFile(rig, "fiber.flash"), before);
}

TEST_F(FlashPageTest, RestoreWritesTheBackupBack) {
    OpenFiberBoard();
    const fs::path backup = fs::current_path() / "fiber_backup.bin";
    fs::remove(backup);  // (overwrite_existing is unreliable in this C++ library)
    fs::copy_file(gui::RigFile(rig, "fiber.flash"), backup);
    {
        // A byte of the firmware changes behind the tools' back.
        std::fstream flash(gui::RigFile(rig, "fiber.flash"), std::ios::binary | std::ios::in | std::ios::out);
        flash.seekp(kFirmwareSector + 16);
        flash.put('\x5A');
    }
    ASSERT_NE(pages::ReadFlashFile(rig, "fiber.flash"), pages::ReadFlashFile(fs::current_path().string(), "fiber_backup.bin"));

    chooser.file = backup.wstring();
    desk.ClickButton(Page(), IDC_RESTORE_BACKUP);
    EXPECT_EQ(desk.Window().FlashPage()->OperationName(), L"RestoreBackup");
    const auto stages = PollUntil([&] { return pages::RebootPrompt() != nullptr; });
    EXPECT_TRUE(desk.Messages().Contains(L"Restore and Backup firmware process is completed"));
    EXPECT_FALSE(Visible(IDC_NEW_FW_LABEL));
    EXPECT_FALSE(Visible(IDC_NEW_FIRMWARE_VERSION));
    for (const auto& text : stages) EXPECT_EQ(text, L"Restore/Backup is in progress");

    CancelPrompt(pages::RebootPrompt());
    ExpectIdle();
    EXPECT_TRUE(Visible(IDC_NEW_FW_LABEL));
    EXPECT_TRUE(Visible(IDC_NEW_FIRMWARE_VERSION));
    EXPECT_EQ(pages::ReadFlashFile(rig, "fiber.flash"), pages::ReadFlashFile(fs::current_path().string(), "fiber_backup.bin"));
}

TEST_F(FlashPageTest, RestoreFromAFileThatIsNoBackupEndsAtOnce) {
    OpenFiberBoard();
    const auto before = pages::ReadFlashFile(rig, "fiber.flash");
    chooser.file = (fs::current_path() / "no_such_backup.bin").wstring();
    desk.ClickButton(Page(), IDC_RESTORE_BACKUP);
    PollUntil([&] { return IsWindowEnabled(desk.Main()) != FALSE; });
    EXPECT_EQ(desk.Messages().Texts(),
              std::vector<std::wstring>{L"Restore and Backup has not been completed on the selected file"});
    EXPECT_EQ(pages::RebootPrompt(), nullptr);
    ExpectIdle();
    EXPECT_EQ(pages::ReadFlashFile(rig, "fiber.flash"), before);
}

// While a chooser is open the tree must not change the board it chooses
// for: both choosers are modal to the main window, and the page's own
// buttons are off until the chooser has closed.
TEST_F(FlashPageTest, ChoosersBelongToTheMainWindowAndHoldThePage) {
    OpenFiberBoard();
    chooser.folder.clear();
    desk.ClickButton(Page(), IDC_BROWSE);
    EXPECT_EQ(chooser.lastOwner, desk.Main());
    EXPECT_FALSE(chooser.pageEnabledWhileOpen);
    EXPECT_TRUE(IsWindowEnabled(Page()));

    chooser.lastOwner = nullptr;
    chooser.pageEnabledWhileOpen = true;
    chooser.file.clear();
    desk.ClickButton(Page(), IDC_RESTORE_BACKUP);
    EXPECT_EQ(chooser.lastOwner, desk.Main());
    EXPECT_FALSE(chooser.pageEnabledWhileOpen);
    EXPECT_TRUE(IsWindowEnabled(Page()));
    EXPECT_TRUE(IsWindowEnabled(desk.Main()));
}

// The platform's own dialogs, opened for the main window: while one is
// open the main window with its tree takes no input.
TEST_F(FlashPageTest, PlatformChoosersDisableTheTreeWhileOpen) {
    const PathChooser& platform = PlatformPathChooser();
    const std::function<void()> choosers[] = {
        [&] { platform.ChooseFile(platform.context, desk.Main()); },
        [&] { platform.ChooseFolder(platform.context, desk.Main(), desk::kBrowseTitle); },
    };
    for (const auto& choose : choosers) {
        std::atomic<HWND> opened{nullptr};
        std::atomic<bool> mainEnabled{true};
        std::atomic<HWND> owner{nullptr};
        // The chooser runs its modal loop on this thread; a second thread
        // looks at it and closes it.
        std::thread watcher([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::chrono::steady_clock::now() < deadline) {
                const HWND dialog = OwnedDialogOf(desk.Main());
                if (dialog == nullptr) {
                    Sleep(20);
                    continue;
                }
                opened = dialog;
                owner = GetWindow(dialog, GW_OWNER);
                for (int i = 0; i < 250 && IsWindowEnabled(desk.Main()); ++i) Sleep(20);
                mainEnabled = IsWindowEnabled(desk.Main()) != FALSE;
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                return;
            }
        });
        choose();
        watcher.join();
        ASSERT_NE(opened.load(), nullptr) << "no dialog appeared";
        EXPECT_EQ(owner.load(), desk.Main());
        EXPECT_FALSE(mainEnabled.load());
        EXPECT_TRUE(IsWindowEnabled(desk.Main()));
    }
}

TEST_F(FlashPageTest, CancelledBrowseKeepsTheUpdateButtonAsItWas) {
    OpenFiberBoard();
    const bool enabled = Enabled(IDC_UPDATE_FIRMWARE);
    chooser.folder.clear();
    desk.ClickButton(Page(), IDC_BROWSE);
    EXPECT_EQ(Text(IDC_NEW_FIRMWARE_VERSION), L"( Click \"Browse\" to select... )");
    EXPECT_EQ(Enabled(IDC_UPDATE_FIRMWARE), enabled);

    // A folder without an image disables it.
    chooser.folder = (fs::current_path() / "empty_images").wstring();
    fs::create_directories(fs::current_path() / "empty_images");
    desk.ClickButton(Page(), IDC_BROWSE);
    EXPECT_FALSE(Enabled(IDC_UPDATE_FIRMWARE));
}

}  // namespace
