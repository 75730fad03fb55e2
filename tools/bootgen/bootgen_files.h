// Boot-ROM sample data: for each chosen board type a boot section and an
// init section (the latter carrying the board-information record) cut from
// the simulator's sector 0 for that type, and a descriptor file naming them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim_layout.h"

namespace cvsim {

struct BootRomFile {
    std::string name;       // bare file name, as the descriptor gives it
    std::uint32_t address;  // flash address in sector 0
    std::vector<std::uint8_t> bytes;
};

struct BootRomSample {
    std::vector<std::uint32_t> board_types;
    Version version{2, 1, 7};
    std::uint64_t seed = 0;  // 0: derived from board type and version
};

// The files of one board type, in descriptor order.
std::vector<BootRomFile> boot_rom_files(std::uint32_t board_type, const Version& version, std::uint64_t seed);

// The descriptor text: a comment, then one block per board type.
std::string boot_descriptor_text(const BootRomSample& sample);

// Writes every file and the descriptor `descriptor_name` into `directory`.
// False with *error when a file cannot be written; `written` gets the paths.
bool write_boot_rom_sample(const BootRomSample& sample, const std::string& directory,
                           const std::string& descriptor_name, std::vector<std::string>* written, std::string* error);

}  // namespace cvsim
