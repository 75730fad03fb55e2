// Valid 4 MiB flash images for the simulated boards and for ROM image files
// as the tools expect them: board-information record in sector 0,
// deterministic firmware-looking content in sectors 1-61, the user area with
// versions, MAC slots and serial number, a PCI VPD area, a recognisable
// reserved area, sector 63 a copy of sector 0, and the sector digest table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim_layout.h"

namespace cvsim {

struct ImageConfig {
    // Board-information record (sector 0, 0x4000).
    std::uint32_t board_type = 11;
    std::uint32_t board_revision = 2;
    std::uint32_t revision_qualifier = 3;  // chip revision 2 reads "A2" with 3
    std::uint32_t cache_check = 1;         // non-zero: caches passed their check
    std::uint32_t crystal_mhz = 25;
    std::uint32_t ddr_code = 7;  // 2 << 7 = 256 MB
    std::uint32_t qdr_code = 2;  // 2 << 2 = 8 MB
    // User area (0x3E8000).
    Version firmware{3, 4, 120};
    Version boot_rom{1, 2, 7};
    std::string serial = "MX7A0001";  // up to 32 bytes; stored NUL-padded
    std::vector<MacAddress> macs;     // macs[p] goes to the slot of port p (at most 128)
    std::uint32_t excluded_words[2] = {0x0000002A, 0x00010003};  // at 0x3E8410 / 0x3E8414
    // VPD area (0x3E8C00): PCI VPD with identifier string, PN, MN, V1 (MAC
    // text at 0x48), EC, V2 (date code at 0x6D), RV (checksum at 0x74).
    bool vpd = true;          // false: the area is left erased (first byte 0xFF)
    bool vpd_fields = true;   // fill MAC text, date code and checksum as update_vpd_area does
    // Sector 61: its first word is non-zero unless this is set (then the
    // flash verification skips the sector).
    bool sector61_first_word_zero = false;
    // Seeds of the opaque content; 0: derived from board type and versions.
    std::uint64_t firmware_seed = 0;
    std::uint64_t boot_rom_seed = 0;
    bool digest_table = true;  // false: leave the table as zeros (an image that fails verification)
};

// Builds the image into `image` (kFlashSize bytes).
void build_image_into(const ImageConfig& config, std::uint8_t* image);
std::vector<std::uint8_t> build_image(const ImageConfig& config);

// The firmware update's VPD fill-in on an image in memory: MAC text of slot 0 at
// VPD 0x48, date code from serial characters 3 and 4 at 0x6D, checksum at 0x74.
void fill_vpd_fields(std::uint8_t* image);

// MAC slot p of an image (slot bytes reversed) and back.
void store_mac_slot(std::uint8_t* image, unsigned port, const MacAddress& mac);
MacAddress load_mac_slot(const std::uint8_t* image, unsigned port);

// The ROM image file name for a board type and serial number.
// Returns 0 with a known name, kNoImageVariant (type known, no variant for
// the serial) or kNoImageForType (type without an image), with
// "unknown_romimage" in the last two.
int rom_image_name(std::uint32_t board_type, std::string_view serial, std::string* name);

// "12:34:56:78:9A:BC" or "123456789ABC"; false on anything else.
bool parse_mac(std::string_view text, MacAddress* mac);
std::string format_mac(const MacAddress& mac);  // "00:0C:D7:00:10:01"
// "3.4.120"; false on anything else or values out of range.
bool parse_version(std::string_view text, Version* version);
std::string format_version(const Version& version);

}  // namespace cvsim
