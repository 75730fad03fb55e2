/*
 * Builds the rig the page tests share and reads back what the tools wrote to it. UsePagesRig
 * starts from the default boards and marks the tests in kFailingTests as failing on the first Twin
 * port before handing the config to gui::UseRig. ReadFlashFile and FirmwareVersionText read a
 * board's flash file from the rig directory; the second decodes four bytes at a fixed offset into
 * a dotted version.
 */
#include "gui_page_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim_rig_config.h"

namespace pages {

std::string UsePagesRig() {
    cvsim::RigConfig config = cvsim::default_rig_config();
    // at() throws std::out_of_range if the default config lacks a second board or that board's
    // first port. Each failing id gets result 3.
    for (std::uint32_t test : kFailingTests) config.boards.at(1).ports.at(0).set_result(test, 3);
    return gui::UseRig(config, "pages_rig");
}

std::vector<std::uint8_t> ReadFlashFile(const std::string& rigDir, const std::string& file) {
    std::ifstream in(gui::RigFile(rigDir, file), std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::wstring FirmwareVersionText(const std::string& rigDir, const std::string& file) {
    constexpr std::size_t kFirmwareVersionAt = 0x3E8000 + 0x408;
    const auto flash = ReadFlashFile(rigDir, file);
    // A file too short to hold the four version bytes gives an empty string.
    if (flash.size() < kFirmwareVersionAt + 4) return L"";
    // Bytes 2 and 3 form a little-endian build number: bytes 3, 4, 120, 0 give "3.4.120", and 44,
    // 1 as bytes 2 and 3 give build 300.
    const unsigned build = flash[kFirmwareVersionAt + 2] | (flash[kFirmwareVersionAt + 3] << 8);
    return std::to_wstring(flash[kFirmwareVersionAt]) + L"." + std::to_wstring(flash[kFirmwareVersionAt + 1]) + L"." +
           std::to_wstring(build);
}

void Screenshot(const std::string& name) {
    gui::DeskHarness::Screenshot(gui::ScreenshotDir() + "/" + name + ".bmp");
}

// A zero timeout makes this a single check rather than a wait.
HWND RebootPrompt() { return gui::DeskHarness::WaitForRebootPrompt(std::chrono::milliseconds(0)); }

}  // namespace pages
