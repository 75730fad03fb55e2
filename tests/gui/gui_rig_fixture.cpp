/*
 * Turns the program's RigLayout into a simulated rig and writes the files the GUI tests compare.
 * MakeRigConfig builds one board with one port per RigBoard, naming each board and flash file from
 * the type slug and the device number. UseRigUnderTest hands that config to gui::UseRig and then
 * writes each board's ROM image beside the executable; WriteImages writes the same images with
 * another firmware into a subdirectory. FlashFiles, BackupFiles and Screenshot read back the flash
 * contents by file name, find the backups in the working directory and store screenshots named
 * after the rig.
 */
#include "gui_rig_fixture.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

#include "adapter_scan.h"
#include "board_types.h"
#include "record_fields.h"
#include "sim_image_builder.h"

namespace rigs {

namespace fs = std::filesystem;
using desk::narrow_bytes;
using desk::widen_bytes;

namespace {

constexpr std::uint8_t kMacPrefix[3] = {0x00, 0x0C, 0xD7};

// Type 15 gives "cable", 11 gives "fiber" and any other type "board". With the device number
// appended, type 11 on device 2 becomes "fiber2".
std::string TypeSlug(std::uint32_t type) { return type == 15 ? "cable" : type == 11 ? "fiber" : "board"; }

// Builds the port's MAC from the fixed three-byte prefix, the board type and the device. Type 11
// on device 2 gives 0x0B, 0x30 and 0x01 as bytes 3 to 5.
cvsim::MacAddress PortMac(const RigBoard& board) {
    cvsim::MacAddress mac;
    std::memcpy(mac.bytes, kMacPrefix, sizeof kMacPrefix);
    mac.bytes[3] = static_cast<std::uint8_t>(board.type);
    mac.bytes[4] = static_cast<std::uint8_t>(0x10 * (board.device + 1));
    mac.bytes[5] = 0x01;
    return mac;
}

// The directory of the running executable, where UseRigUnderTest puts the ROM images.
fs::path ProgramDirectory() {
    std::array<wchar_t, MAX_PATH> path{};
    GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    return fs::path(path.data()).parent_path();
}

void WriteImage(const RigBoard& board, const fs::path& dir, const cvsim::Version& firmware) {
    cvsim::ImageConfig image;
    image.board_type = board.type;
    image.serial = board.serial;
    image.firmware = firmware;
    const auto bytes = cvsim::build_image(image);
    std::ofstream(dir / board.imageName, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened yields an empty vector.
std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::wstring RigBoard::BoardLabel() const { return L"Board#" + widen_bytes(serial); }

std::wstring RigBoard::PortLabel() const { return L"Corvel " + TypeName() + L" Network Adapter"; }

std::wstring RigBoard::TypeName() const {
    const cv::BoardType* row = cv::find_board_type(type);
    // A type missing from the board type table is named "Unknown".
    return widen_bytes(row != nullptr ? row->name : "Unknown");
}

// For example "cable3.flash". It matches the board name that MakeRigConfig gives the simulator
// plus ".flash", so FlashFiles reads the file the rig writes.
std::string RigBoard::FlashFile() const { return TypeSlug(type) + std::to_string(device) + ".flash"; }

std::wstring RigBoard::MacText() const { return widen_bytes(cvsim::format_mac(PortMac(*this))); }

// major.minor.sub, the form the Flash Update page shows for the offered image.
std::wstring RigBoard::ImageVersion() const {
    return std::to_wstring(imageFirmware.major) + L"." + std::to_wstring(imageFirmware.minor) + L"." +
           std::to_wstring(imageFirmware.sub);
}

void PrintTo(const RigBoard& board, std::ostream* out) { *out << board.serial << " on device " << board.device; }

// Every port is number 0 on its board's device. Each failing test id gets result 3 on the port,
// which the Diagnostics test expects as a fail mark.
cvsim::RigConfig MakeRigConfig(const RigLayout& layout) {
    cvsim::RigConfig rig;
    for (const RigBoard& b : layout.boards) {
        cvsim::BoardConfig board;
        board.board_type = b.type;
        board.name = TypeSlug(b.type) + std::to_string(b.device);
        board.flash_file = b.FlashFile();
        board.image.serial = b.serial;
        cvsim::PortConfig port;
        port.device = b.device;
        port.port_number = 0;
        port.mac = PortMac(b);
        port.name = narrow_bytes(b.PortLabel());
        for (std::uint32_t test : b.failingTests) port.set_result(test, 3);
        board.ports.push_back(port);
        rig.boards.push_back(board);
    }
    return rig;
}

// The rig is set up first, and the images it needs are written after it.
std::string UseRigUnderTest() {
    const RigLayout& layout = RigUnderTest();
    const std::string dir = gui::UseRig(MakeRigConfig(layout), layout.name);
    for (const RigBoard& board : layout.boards) WriteImage(board, ProgramDirectory(), board.imageFirmware);
    return dir;
}

// Relative to the working directory, which differs for each rig program.
fs::path WriteImages(const std::string& dirName, const cvsim::Version& firmware) {
    const fs::path dir = fs::current_path() / dirName;
    fs::create_directories(dir);
    for (const RigBoard& board : RigUnderTest().boards) WriteImage(board, dir, firmware);
    return dir;
}

std::map<std::string, std::vector<std::uint8_t>> FlashFiles(const std::string& rigDir) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const RigBoard& board : RigUnderTest().boards) {
        files[board.FlashFile()] = ReadFile(fs::path(rigDir) / board.FlashFile());
    }
    return files;
}

// Matches names that begin with "flashbackup_".
std::vector<std::string> BackupFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("flashbackup_", 0) == 0) names.push_back(name);
    }
    return names;
}

// The directory above the working directory, so the screenshots of every rig program land in one
// place.
void Screenshot(const std::string& name) {
    const fs::path dir = fs::current_path().parent_path() / "screenshots";
    fs::create_directories(dir);
    gui::DeskHarness::Screenshot((dir / (RigUnderTest().name + "_" + name + ".bmp")).string());
}

}  // namespace rigs
