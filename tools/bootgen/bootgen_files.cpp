/*
 * Builds one simulated flash image per board type with the requested boot-ROM version and seed,
 * and cuts a boot slice and an init slice from it. The slices are written as files, next to a
 * descriptor that names each type's version, addresses and file names. write_boot_rom_sample
 * writes every slice file first and the descriptor last, stopping at the first failure.
 */
#include "bootgen_files.h"

#include <cstdio>

#include "sim_image_builder.h"
#include "sim_flash_storage.h"
#include "sim_rig_file.h"

namespace cvsim {
namespace {

// Sector 0 is cut in two: the boot code below the board record, and the
// init section from the board record on. Both end well before the sector's
// last byte, as the update requires.
constexpr std::uint32_t kBootAddress = 0x0000;
constexpr std::uint32_t kBootSize = 0x4000;
constexpr std::uint32_t kInitAddress = kBoardInfoAddress;
constexpr std::uint32_t kInitSize = 0x4000;

std::string hex(std::uint32_t value) {
    char text[16];
    // For example, 0 gives "0x0" and 0x4000 gives "0x4000".
    std::snprintf(text, sizeof text, "0x%X", unsigned(value));
    return text;
}

}  // namespace

std::vector<BootRomFile> boot_rom_files(std::uint32_t board_type, const Version& version, std::uint64_t seed) {
    ImageConfig config;
    config.board_type = board_type;
    config.boot_rom = version;
    config.boot_rom_seed = seed;
    const std::vector<std::uint8_t> image = build_image(config);
    const auto cut = [&](std::uint32_t address, std::uint32_t size) {
        // The image must reach at least kInitAddress + kInitSize bytes for both cuts.
        return std::vector<std::uint8_t>(image.begin() + address, image.begin() + address + size);
    };
    const std::string type = std::to_string(board_type);
    // Names carry the type: type 11 gives boot11.bin and init11.bin.
    return {
        {"boot" + type + ".bin", kBootAddress, cut(kBootAddress, kBootSize)},
        {"init" + type + ".bin", kInitAddress, cut(kInitAddress, kInitSize)},
    };
}

std::string boot_descriptor_text(const BootRomSample& sample) {
    std::string text = "# Boot-ROM sample " + format_version(sample.version) + " written by bootgen\n";
    for (std::uint32_t type : sample.board_types) {
        text += "\nbrdtype=" + std::to_string(type) + "\nversion=" + format_version(sample.version) + "\n";
        // Rebuilds each type's files only to read their names and addresses, so the blocks match
        // what write_boot_rom_sample writes.
        for (const BootRomFile& file : boot_rom_files(type, sample.version, sample.seed))
            text += "addr=" + hex(file.address) + "\nfile=" + file.name + "\n";
    }
    return text;
}

bool write_boot_rom_sample(const BootRomSample& sample, const std::string& directory,
                           const std::string& descriptor_name, std::vector<std::string>* written, std::string* error) {
    for (std::uint32_t type : sample.board_types) {
        for (const BootRomFile& file : boot_rom_files(type, sample.version, sample.seed)) {
            const std::string path = join_path(directory, file.name);
            if (!write_whole_file(path, file.bytes.data(), file.bytes.size(), error)) return false;
            written->push_back(path);
        }
    }
    // A failure on any slice file returns before this point. No descriptor is written then, though
    // the earlier files stay.
    const std::string text = boot_descriptor_text(sample);
    const std::string path = join_path(directory, descriptor_name);
    if (!write_whole_file(path, text.data(), text.size(), error)) return false;
    written->push_back(path);
    return true;
}

}  // namespace cvsim
