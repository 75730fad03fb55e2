// Shared ground of the GUI tests on rigs whose device numbers have gaps:
// each test program runs one rig (RigUnderTest, defined by the program) in a
// directory of its own, with the ROM images of its board types beside the
// program, and checks that every page acts on the board the tree selected.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "gui_harness.h"
#include "sim_rig_config.h"

namespace rigs {

// One single-port board of the rig under test.
struct RigBoard {
    std::uint32_t type = 0;         // board type code
    std::string serial;             // serial number in its flash
    int device = 0;                 // device number of its one port
    std::string imageName;          // its ROM image file name
    cvsim::Version imageFirmware;   // firmware version of that image
    std::vector<std::uint32_t> failingTests;  // diagnostic test ids its port fails

    std::wstring BoardLabel() const;    // "Board#<serial>", as the tree shows it
    std::wstring PortLabel() const;     // the port's adapter name
    std::wstring TypeName() const;      // the board type's name ("10G Cable")
    std::string FlashFile() const;      // its flash file in the rig directory
    std::wstring MacText() const;       // its port's MAC address, "00:0C:D7:..."
    std::wstring ImageVersion() const;  // "5.2.2"
};

// Names the board in test output: "CK5A0023 on device 2".
void PrintTo(const RigBoard& board, std::ostream* out);

struct RigLayout {
    std::string name;  // rig directory and screenshot prefix
    std::vector<RigBoard> boards;
};

// The rig of this test program.
const RigLayout& RigUnderTest();

// The rig's configuration: each board with its one port on its device.
cvsim::RigConfig MakeRigConfig(const RigLayout& layout);

// Creates the rig once per program, points the library at it and writes
// the ROM images of its boards beside the program; returns the rig path.
std::string UseRigUnderTest();

// Writes the ROM images of the rig's boards, all with `firmware`, into a
// directory of that name below the working directory; returns its path.
std::filesystem::path WriteImages(const std::string& dirName, const cvsim::Version& firmware);

// The whole flash file of every board of the rig, by flash file name.
std::map<std::string, std::vector<std::uint8_t>> FlashFiles(const std::string& rigDir);

// The backup files of the working directory.
std::vector<std::string> BackupFiles();

// Saves a screenshot as <build>/tests/gui/screenshots/<rig name>_<name>.bmp
// (each rig program runs in a directory of its own below tests/gui).
void Screenshot(const std::string& name);

}  // namespace rigs
