// Every page acts on the board the tree selected, on a rig whose device
// numbers have gaps (the program's RigUnderTest): the tree's adapter
// indexes, the Information texts, the Diagnostics marks, the image the
// Flash Update page offers, and a firmware update and a backup restore
// that change the selected board's flash and no other.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "adapter_scan.h"
#include "board_model.h"
#include "gui_rig_fixture.h"
#include "page_flash.h"
#include "record_fields.h"
#include "resource.h"

namespace {

namespace fs = std::filesystem;
using desk::widen_bytes;
using gui::DeskHarness;
using rigs::RigBoard;

// Tab indexes used both to click a tab and to fetch its page.
constexpr int kInfoTab = 0;
constexpr int kDiagTab = 1;
constexpr int kFlashTab = 2;
// Where the firmware version sits in a flash file: a major byte, a minor byte, then a
// little-endian 16-bit build.
constexpr std::size_t kFirmwareVersionAt = 0x3E8000 + 0x408;
// RestoreFromTheFlashPage flips the byte 16 bytes into this sector.
constexpr std::size_t kFirmwareSector = 0x10000;  // sector 1: firmware content

// Pairs a Diagnostics mark control with the test id that is looked up in a board's failingTests.
struct DiagRow {
    int mark;
    std::uint32_t testId;
};

constexpr DiagRow kDiagRows[] = {
    {IDC_MARK_CTRL_REGS, 8},     {IDC_MARK_INTERRUPT, 11},    {IDC_MARK_MEMORY, 10},
    {IDC_MARK_INT_LOOPBACK, 12}, {IDC_MARK_EXT_LOOPBACK, 13}, {IDC_MARK_LED, 14},
};

// "3.4.120" from the user area of a flash file.
std::wstring FirmwareVersionText(const std::vector<std::uint8_t>& flash) {
    // A file too short to hold the version yields an empty text.
    if (flash.size() < kFirmwareVersionAt + 4) return L"";
    // Bytes 3, 4, 0x78 and 0x00 give 3.4.120.
    const unsigned build = flash[kFirmwareVersionAt + 2] | (flash[kFirmwareVersionAt + 3] << 8);
    return std::to_wstring(flash[kFirmwareVersionAt]) + L"." + std::to_wstring(flash[kFirmwareVersionAt + 1]) + L"." +
           std::to_wstring(build);
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Answers the folder browser and the open-file dialog.
class ScriptedChooser : public PathChooser {
public:
    // The context is the object itself, so the capture-less callbacks can find the current folder
    // and file through Self. An unset member makes its callback return an empty string.
    ScriptedChooser()
        : PathChooser{.context = this,
                      .ChooseFolder = [](void* c, HWND, const std::wstring&) { return Self(c).folder; },
                      .ChooseFile = [](void* c, HWND) { return Self(c).file; }} {}

    std::wstring folder;
    std::wstring file;

private:
    static ScriptedChooser& Self(void* context) { return *static_cast<ScriptedChooser*>(context); }
};

class RigTest : public testing::Test {
protected:
    // The rig is built once, and its path is kept for reading the flash files.
    static void SetUpTestSuite() { rig = rigs::UseRigUnderTest(); }

    static inline std::string rig;
    DeskHarness desk;
};

// ---- The tree --------------------------------------------------------------------

TEST_F(RigTest, TreeNodesCarryTheDeviceNumbersOfTheirPorts) {
    // The tree lists each board followed by its one port, in layout order, so board b sits at 2b
    // and its port at 2b+1.
    const auto nodes = desk.Nodes();
    const auto& boards = rigs::RigUnderTest().boards;
    ASSERT_EQ(nodes.size(), 2 * boards.size());
    for (std::size_t b = 0; b < boards.size(); ++b) {
        const gui::TreeNode& board = nodes[2 * b];
        const gui::TreeNode& port = nodes[2 * b + 1];
        EXPECT_EQ(board.text, boards[b].BoardLabel());
        EXPECT_EQ(port.text, boards[b].PortLabel());
        // The node's data must carry the device number itself, even across gaps (e.g. 2 for the
        // second board), not the board's position in the list.
        EXPECT_EQ(desk::item_adapter_index(board.itemData), boards[b].device) << board.text;
        EXPECT_EQ(desk::item_adapter_index(port.itemData), boards[b].device) << port.text;
    }
}

// ---- One board of the rig at a time -------------------------------------------------------

class BoardTest : public RigTest, public testing::WithParamInterface<RigBoard> {
protected:
    // Installed for each test and cleared in TearDown, because the chooser is a member that dies
    // with the fixture.
    void SetUp() override { TabPageFlashUpdate::SetPathChooser(&chooser); }
    void TearDown() override { TabPageFlashUpdate::SetPathChooser(nullptr); }

    const RigBoard& Board() const { return GetParam(); }
    // Screenshots are kept of the rig's last board (the one behind the gap),
    // named after its device: "info_board_device2".
    void ScreenshotOfLastBoard(const std::string& what) const {
        // Boards are matched by serial, so only the layout's last board is captured.
        if (Board().serial != rigs::RigUnderTest().boards.back().serial) return;
        rigs::Screenshot(what + "_device" + std::to_string(Board().device));
    }
    HWND Page(int tab) const { return desk.Page(tab); }
    std::wstring Text(int tab, int id) const { return DeskHarness::Text(Page(tab), id); }
    // Reads the Flash Update page's progress bar position with PBM_GETPOS.
    int BarPos() const {
        return static_cast<int>(SendDlgItemMessageW(Page(kFlashTab), IDC_FLASH_PROGRESS, PBM_GETPOS, 0, 0));
    }

    // Polls the Flash Update page (its timer message, without waiting two
    // seconds for it) until `done` holds; returns every bar position seen.
    std::vector<int> PollUntil(const std::function<bool()>& done) {
        // Sending WM_TIMER with the page's timer id runs its timer handler at once. A bar position
        // is recorded only while the bar is visible.
        std::vector<int> positions;
        const bool finished = DeskHarness::WaitUntil([&] {
            if (done()) return true;
            SendMessageW(Page(kFlashTab), WM_TIMER, TabPageFlashUpdate::kTimerId, 0);
            if (DeskHarness::Visible(Page(kFlashTab), IDC_FLASH_PROGRESS)) positions.push_back(BarPos());
            return false;
        });
        // On a timeout the test fails, but the positions seen so far are still returned.
        EXPECT_TRUE(finished) << "the operation did not end in time";
        return positions;
    }

    // The restart prompt belongs to the main window and sits centred over it.
    void ExpectPromptOverMainWindow(HWND prompt) { EXPECT_TRUE(gui::OwnedAndCentredOver(prompt, desk.Main())); }

    void CancelPrompt(HWND prompt) {
        // The click goes to the Cancel button itself. The wait ends once no prompt is found and
        // the main window is enabled again, so the modal loop has really ended.
        PostMessageW(GetDlgItem(prompt, IDC_REBOOT_CANCEL), BM_CLICK, 0, 0);
        EXPECT_TRUE(DeskHarness::WaitUntil([&] {
            return DeskHarness::WaitForRebootPrompt(std::chrono::milliseconds(0)) == nullptr &&
                   IsWindowEnabled(desk.Main());
        }));
    }

    // Every flash file but the selected board's is as it was.
    void ExpectOtherBoardsUntouched(const std::map<std::string, std::vector<std::uint8_t>>& before) {
        const auto after = rigs::FlashFiles(rig);
        for (const auto& [file, bytes] : before) {
            if (file == Board().FlashFile()) continue;
            // at() throws if a flash file from before is missing afterwards.
            EXPECT_TRUE(after.at(file) == bytes) << file << " changed";
        }
    }

    ScriptedChooser chooser;
};

TEST_P(BoardTest, InformationShowsTheSelectedBoard) {
    desk.SelectNode(Board().BoardLabel());
    EXPECT_EQ(Text(kInfoTab, IDC_SERIAL_NUMBER), widen_bytes(Board().serial));
    EXPECT_EQ(Text(kInfoTab, IDC_BOARD_TYPE), Board().TypeName());
    // The expected version is read from the board's flash rather than the layout, because an
    // earlier update test may have changed it.
    const auto flash = rigs::FlashFiles(rig).at(Board().FlashFile());
    EXPECT_EQ(Text(kInfoTab, IDC_FIRMWARE_VERSION), FirmwareVersionText(flash));
    ScreenshotOfLastBoard("info_board");

    desk.SelectNode(Board().PortLabel());
    EXPECT_EQ(Text(kInfoTab, IDC_SERIAL_NUMBER), widen_bytes(Board().serial));
    EXPECT_EQ(Text(kInfoTab, IDC_PORT_NUMBER), L"0");
    EXPECT_EQ(Text(kInfoTab, IDC_HARDWARE_MAC), Board().MacText());
    ScreenshotOfLastBoard("info_port");
}

TEST_P(BoardTest, DiagnosticsMarkTheSelectedBoardsResults) {
    desk.SelectNode(Board().PortLabel());
    desk.ClickTab(kDiagTab);
    ASSERT_TRUE(DeskHarness::Enabled(Page(kDiagTab), IDC_RUN_DIAGNOSTICS));
    desk.ClickButton(Page(kDiagTab), IDC_RUN_DIAGNOSTICS);
    const HINSTANCE module = GetModuleHandleW(nullptr);
    for (const DiagRow& row : kDiagRows) {
        const auto& failing = Board().failingTests;
        const bool fails = std::find(failing.begin(), failing.end(), row.testId) != failing.end();
        // LoadIconW returns the same shared handle for the same module icon, so comparing handles
        // tells pass marks from fail marks.
        const auto mark = reinterpret_cast<HICON>(SendDlgItemMessageW(Page(kDiagTab), row.mark, STM_GETICON, 0, 0));
        EXPECT_TRUE(DeskHarness::Visible(Page(kDiagTab), row.mark)) << row.testId;
        EXPECT_EQ(mark, LoadIconW(module, MAKEINTRESOURCEW(fails ? IDI_FAIL : IDI_PASS))) << "test " << row.testId;
    }
}

// The presence check of a tab change reads the first adapter; the page must
// still offer the image of the selected board.
TEST_P(BoardTest, FlashPageOffersTheSelectedBoardsImageAfterTabChanges) {
    // Read before any tab changes. None of the steps below writes the flash, so the page must keep
    // showing this version.
    const std::wstring boardVersion = FirmwareVersionText(rigs::FlashFiles(rig).at(Board().FlashFile()));
    auto expectSelectedBoardsImage = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(Text(kFlashTab, IDC_NEW_FIRMWARE_VERSION), Board().ImageVersion());
        EXPECT_EQ(Text(kFlashTab, IDC_FIRMWARE_VERSION), boardVersion);
        EXPECT_TRUE(DeskHarness::Enabled(Page(kFlashTab), IDC_UPDATE_FIRMWARE));
    };
    desk.SelectNode(Board().BoardLabel());
    desk.ClickTab(kFlashTab);
    expectSelectedBoardsImage("selected, then the Flash Update tab");
    ScreenshotOfLastBoard("flash_board");

    desk.ClickTab(kInfoTab);
    desk.ClickTab(kFlashTab);
    expectSelectedBoardsImage("back from the Information tab");

    // Selects every board in turn, then this one again while staying on the Flash Update tab.
    for (const RigBoard& other : rigs::RigUnderTest().boards) desk.SelectNode(other.BoardLabel());
    desk.SelectNode(Board().BoardLabel());
    expectSelectedBoardsImage("selected again on the Flash Update tab");
}

TEST_P(BoardTest, UpdateFromTheFlashPageReachesOnlyTheSelectedBoard) {
    const auto before = rigs::FlashFiles(rig);
    const auto backupsBefore = rigs::BackupFiles();
    desk.SelectNode(Board().BoardLabel());
    desk.ClickTab(kFlashTab);
    // A folder browsed before the last page update no longer counts: the
    // update writes the image beside the program, whose version the page
    // shows.
    chooser.folder = rigs::WriteImages("browsed_images", {6, 6, 6}).wstring();
    desk.ClickButton(Page(kFlashTab), IDC_BROWSE);
    EXPECT_EQ(Text(kFlashTab, IDC_NEW_FIRMWARE_VERSION), L"6.6.6");
    desk.ClickTab(kInfoTab);
    desk.ClickTab(kFlashTab);
    EXPECT_EQ(Text(kFlashTab, IDC_NEW_FIRMWARE_VERSION), Board().ImageVersion());
    ASSERT_TRUE(DeskHarness::Enabled(Page(kFlashTab), IDC_UPDATE_FIRMWARE));

    desk.ClickButton(Page(kFlashTab), IDC_UPDATE_FIRMWARE);
    // The restart prompt appears only after the update has finished, so polling stops when it
    // shows up.
    const auto bar = PollUntil([] { return DeskHarness::WaitForRebootPrompt(std::chrono::milliseconds(0)) != nullptr; });
    const HWND prompt = DeskHarness::WaitForRebootPrompt(std::chrono::milliseconds(0));
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(desk.Messages().Contains(L"Flashing process is completed"));
    ExpectPromptOverMainWindow(prompt);
    // One more timer tick lets the page show the final stage and a full bar.
    SendMessageW(Page(kFlashTab), WM_TIMER, TabPageFlashUpdate::kTimerId, 0);
    EXPECT_EQ(Text(kFlashTab, IDC_STAGE_TEXT), L"( Updating : stage 9 of 9 stages ):- Finished");
    EXPECT_EQ(BarPos(), 100);
    // Bar positions must never decrease across the ticks.
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end())) << "the progress bar ran backwards";
    // The prompt is repainted at once so the screenshot shows its content.
    RedrawWindow(prompt, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ScreenshotOfLastBoard("flash_prompt");
    CancelPrompt(prompt);

    // The board's flash now holds the version of the image beside the program.
    EXPECT_EQ(FirmwareVersionText(rigs::FlashFiles(rig).at(Board().FlashFile())), Board().ImageVersion());
    ExpectOtherBoardsUntouched(before);
    // One new backup, of the selected board.
    auto backups = rigs::BackupFiles();
    std::vector<std::string> added;
    std::set_difference(backups.begin(), backups.end(), backupsBefore.begin(), backupsBefore.end(),
                        std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u);
    // The new backup's name starts with "flashbackup_", the board's serial and "_".
    EXPECT_EQ(added[0].rfind("flashbackup_" + Board().serial + "_", 0), 0u) << added[0];
}

TEST_P(BoardTest, RestoreFromTheFlashPageReachesOnlyTheSelectedBoard) {
    const fs::path flashPath = fs::path(rig) / Board().FlashFile();
    const fs::path backup = fs::current_path() / ("restore_" + Board().serial + ".bin");
    // Removed first because fs::copy_file throws, with default options, when the target already
    // exists.
    fs::remove(backup);
    fs::copy_file(flashPath, backup);
    {
        // A byte of the firmware changes behind the tools' back.
        std::fstream flash(flashPath, std::ios::binary | std::ios::in | std::ios::out);
        // Flips one firmware byte in the board's flash so it differs from the saved copy, which
        // the ASSERT below confirms before the restore.
        flash.seekg(kFirmwareSector + 16);
        const char old = static_cast<char>(flash.get());
        flash.seekp(kFirmwareSector + 16);
        flash.put(static_cast<char>(~old));
    }
    const auto before = rigs::FlashFiles(rig);
    const std::vector<std::uint8_t> saved = ReadBytes(backup);
    ASSERT_FALSE(before.at(Board().FlashFile()) == saved);

    desk.SelectNode(Board().BoardLabel());
    desk.ClickTab(kFlashTab);
    chooser.file = backup.wstring();
    desk.ClickButton(Page(kFlashTab), IDC_RESTORE_BACKUP);
    const auto bar = PollUntil([] { return DeskHarness::WaitForRebootPrompt(std::chrono::milliseconds(0)) != nullptr; });
    EXPECT_TRUE(desk.Messages().Contains(L"Restore and Backup firmware process is completed"));
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end())) << "the progress bar ran backwards";
    const HWND prompt = DeskHarness::WaitForRebootPrompt(std::chrono::milliseconds(0));
    ASSERT_NE(prompt, nullptr);
    ExpectPromptOverMainWindow(prompt);
    CancelPrompt(prompt);

    // The whole flash file must equal the saved copy again.
    EXPECT_TRUE(rigs::FlashFiles(rig).at(Board().FlashFile()) == saved) << "the selected board was not restored";
    ExpectOtherBoardsUntouched(before);
}

// One instance for each board, named from its serial and device, for example CK5A0023_on_device2.
INSTANTIATE_TEST_SUITE_P(Rig, BoardTest, testing::ValuesIn(rigs::RigUnderTest().boards),
                         [](const testing::TestParamInfo<RigBoard>& info) {
                             return info.param.serial + "_on_device" + std::to_string(info.param.device);
                         });

}  // namespace
