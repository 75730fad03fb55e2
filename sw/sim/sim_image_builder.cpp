/*
 * Builds complete flash images by writing each area of the layout in turn into a kFlashSize
 * buffer: boot code and board record, pseudo-random firmware, user area, VPD, reserved area, the
 * sector-63 copy and, last, the digest table. The pseudo-random content comes from a seeded
 * generator, so equal configurations give byte-identical images. It also holds the helpers the
 * tools share: MAC slot storage in reversed byte order, VPD field fill-in with its checksum, image
 * naming, and parsing and printing of MAC addresses and versions.
 */
#include "sim_image_builder.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "board_types.h"
#include "image_naming.h"
#include "result_numbers.h"
#include "sim_digest.h"

namespace cvsim {
namespace {

// splitmix64: deterministic on every platform.
struct Prng {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    void fill(std::uint8_t* p, std::size_t size) {
        // Writes whole 8-byte groups only, low word first. A remainder shorter than 8 bytes is
        // left as it was.
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            const std::uint64_t v = next();
            store_le32(p + i, std::uint32_t(v));
            store_le32(p + i + 4, std::uint32_t(v >> 32));
        }
    }
};

void put_text(std::uint8_t* p, std::size_t width, std::string_view text, char pad) {
    // Text longer than width is cut, and shorter text is padded. No terminator is written unless
    // the pad is '\0'.
    for (std::size_t i = 0; i < width; ++i) p[i] = std::uint8_t(i < text.size() ? text[i] : pad);
}

// Keyword header: two letters and the data length.
std::uint32_t put_keyword(std::uint8_t* vpd, std::uint32_t at, const char* key, std::uint8_t length) {
    vpd[at] = std::uint8_t(key[0]);
    vpd[at + 1] = std::uint8_t(key[1]);
    vpd[at + 2] = length;
    // Returns the offset of the keyword's data, just past the 3-byte header.
    return at + 3;
}

void build_vpd(const ImageConfig& config, std::uint8_t* vpd) {
    std::memset(vpd, 0xFF, kVpdSize);
    const cv::BoardType* type = cv::find_board_type(config.board_type);
    // Cut at 34 bytes by the put_text below, and padded with spaces when shorter.
    std::string ident = std::string("Corvel ") + (type ? type->name : "Network") + " Network Adapter";
    // Identifier string: tag 0x82, length 34, text.
    vpd[0x00] = 0x82;
    vpd[0x01] = 0x22;
    vpd[0x02] = 0x00;
    put_text(vpd + 0x03, 0x22, ident, ' ');
    // VPD-R: tag 0x90, length 0x4D (0x28 to 0x74).
    vpd[0x25] = 0x90;
    vpd[0x26] = 0x4D;
    vpd[0x27] = 0x00;
    char text[64];
    std::uint32_t at = put_keyword(vpd, 0x28, "PN", 10);  // data 0x2B-0x34
    // With the defaults, board type 11 and revision 2, this gives "CV0011-02", nine characters
    // padded with one space to 10. The modulo keeps larger numbers from widening the field.
    std::snprintf(text, sizeof text, "CV%04u-%02u", unsigned(config.board_type % 10000), unsigned(config.board_revision % 100));
    put_text(vpd + at, 10, text, ' ');
    at = put_keyword(vpd, 0x35, "MN", 13);  // data 0x38-0x44
    put_text(vpd + at, 13, "CORVEL-NIC", ' ');
    at = put_keyword(vpd, 0x45, "V1", 13);  // data 0x48-0x54: MAC text of port 0
    // Left as NULs here. fill_vpd_fields later writes the MAC text into it.
    put_text(vpd + at, 13, "", '\0');
    at = put_keyword(vpd, 0x55, "EC", 18);  // data 0x58-0x69
    // With the defaults this gives "Rev.2 fw 3.4.120", 16 characters padded to 18.
    std::snprintf(text, sizeof text, "Rev.%u fw %u.%u.%u", unsigned(config.board_revision % 1000),
                  unsigned(config.firmware.major), unsigned(config.firmware.minor), unsigned(config.firmware.sub));
    put_text(vpd + at, 18, text, ' ');
    at = put_keyword(vpd, 0x6A, "V2", 4);  // data 0x6D-0x70: date code
    put_text(vpd + at, 4, "0000", ' ');
    at = put_keyword(vpd, 0x71, "RV", 1);  // data 0x74: checksum
    // Zero while summing, so the total below covers only the bytes before the checksum.
    vpd[at] = 0;
    vpd[0x75] = 0x78;  // end tag
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i < vpd::kChecksum; ++i) sum = std::uint8_t(sum + vpd[i]);
    // The negated sum makes all bytes up to and including the checksum add to 0 modulo 256. A sum
    // of 0x37 stores 0xC9.
    vpd[vpd::kChecksum] = std::uint8_t(-sum);
}

std::uint64_t derived_seed(std::uint64_t seed, std::uint64_t a, std::uint64_t b) {
    // A non-zero seed is used as given. Zero derives one from the version word and board type, so
    // the same board and version always give the same content.
    return seed != 0 ? seed : (a << 32) ^ b ^ 0xC0C0A5A5DEADBEEFull;
}

}  // namespace

void store_mac_slot(std::uint8_t* image, unsigned port, const MacAddress& mac) {
    std::uint8_t* slot = image + kUserAreaAddress + user_area::kMacSlots + user_area::kMacSlotSize * port;
    // The slot holds the address reversed and two zero bytes after it: 00:0C:D7:00:10:01 is stored
    // as 01 10 00 D7 0C 00 00 00. The port is not checked here, and build_image_into stays below
    // 128.
    for (int k = 0; k < 6; ++k) slot[k] = mac.bytes[5 - k];
    slot[6] = 0;
    slot[7] = 0;
}

MacAddress load_mac_slot(const std::uint8_t* image, unsigned port) {
    const std::uint8_t* slot = image + kUserAreaAddress + user_area::kMacSlots + user_area::kMacSlotSize * port;
    MacAddress mac;
    // Reverses the slot back into transmission order, so it inverts store_mac_slot. The two
    // padding bytes are not read.
    for (int k = 0; k < 6; ++k) mac.bytes[k] = slot[5 - k];
    return mac;
}

void fill_vpd_fields(std::uint8_t* image) {
    std::uint8_t* vpd = image + kVpdAddress;
    const std::uint8_t* serial = image + kUserAreaAddress + user_area::kSerial;
    // MAC text: slot 0 bytes from 0x3E841D down to 0x3E8418, two digits each.
    const std::uint8_t* slot = image + kUserAreaAddress + user_area::kMacSlots;
    char mac_text[16];
    // Each snprintf writes two digits and a NUL, and the next pair overwrites that NUL. The slot
    // above gives "000CD7001001".
    for (int k = 0; k < 6; ++k) std::snprintf(mac_text + 2 * k, 3, "%02X", unsigned(slot[5 - k]));
    std::memcpy(vpd + vpd::kMacText, mac_text, 12);
    vpd[vpd::kMacText + 12] = 0;
    // Date code: decimal text of (third character + 40) as a signed 8-bit
    // value, two characters; then the week of the month named by the fourth.
    char year[8] = {0};
    // For serial "MX7A0001" the third character '7' is 55, and 55 + 40 = 95 gives "95". A result
    // above 127 wraps negative, so 'Z' gives -126 and the field takes "-1".
    std::snprintf(year, sizeof year, "%d", int(std::int8_t(std::uint8_t(serial[2] + 40))));
    vpd[vpd::kDateCode] = std::uint8_t(year[0]);
    vpd[vpd::kDateCode + 1] = std::uint8_t(year[1]);
    static constexpr const char* kWeeks[12] = {"01", "05", "09", "13", "18", "22", "26", "31", "35", "40", "44", "48"};
    const int c = std::toupper(serial[3]);
    int month = -1;
    // '1'-'9' select entries 0-8 and 'A'-'C' select 9-11. For "MX7A0001", 'A' selects "40", making
    // the date code "9540". Any other character gives "00".
    if (c >= '1' && c <= '9') month = c - '1';
    if (c >= 'A' && c <= 'C') month = 9 + (c - 'A');
    const char* week = month >= 0 ? kWeeks[month] : "00";
    vpd[vpd::kDateCode + 2] = std::uint8_t(week[0]);
    vpd[vpd::kDateCode + 3] = std::uint8_t(week[1]);
    // The checksum is recomputed because the MAC text and date code just changed the summed bytes.
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i < vpd::kChecksum; ++i) sum = std::uint8_t(sum + vpd[i]);
    vpd[vpd::kChecksum] = std::uint8_t(-sum);
}

void build_image_into(const ImageConfig& config, std::uint8_t* image) {
    // Every byte that no step below writes stays erased (0xFF).
    std::memset(image, 0xFF, kFlashSize);

    // Sector 0: boot code, board-information record, erased gap, init section.
    Prng boot{derived_seed(config.boot_rom_seed, config.boot_rom.word(), config.board_type)};
    // The bytes between the board record's end and 0x8000 are left erased. The second fill
    // continues the same generator, so it does not repeat the first block.
    boot.fill(image, kBoardInfoAddress);
    // The marker and version overwrite the start of the random block, so they must come after the
    // fill.
    std::memcpy(image, "CVBOOT", 6);
    store_le32(image + 8, config.boot_rom.word());
    boot.fill(image + 0x8000, 0x8000);
    std::uint8_t* info = image + kBoardInfoAddress;
    std::memset(info, 0, kBoardInfoSize);
    store_le32(info + board_info::kRecordLength, kBoardInfoSize);
    store_le32(info + board_info::kRevision, config.board_revision);
    store_le32(info + board_info::kBoardType, config.board_type);
    store_le32(info + board_info::kRevisionQualifier, config.revision_qualifier);
    store_le32(info + board_info::kCacheCheck, config.cache_check);
    store_le32(info + board_info::kCrystalMhz, config.crystal_mhz);
    store_le32(info + board_info::kDdrCode, config.ddr_code);
    store_le32(info + board_info::kQdrCode, config.qdr_code);

    // Sectors 1-61: firmware, opaque.
    Prng firmware{derived_seed(config.firmware_seed, config.firmware.word(), config.board_type)};
    firmware.fill(image + kSectorSize, 61 * kSectorSize);
    std::memcpy(image + kSectorSize, "CVFW", 4);
    store_le32(image + kSectorSize + 4, config.firmware.word());
    store_le32(image + kSectorSize + 8, config.board_type);
    std::uint8_t* sector61 = image + kOptionalSectorAddress;
    // Zero is the value that makes verification skip the sector. So unless skipping is asked for,
    // a random first word that happens to be zero is replaced with a fixed non-zero word.
    if (config.sector61_first_word_zero)
        store_le32(sector61, 0);
    else if (load_le32(sector61) == 0)
        store_le32(sector61, 0x3D000001);

    // Sector 62: erased, with user area, VPD and reserved area.
    std::uint8_t* user = image + kUserAreaAddress;
    // Zeroing first leaves each field not set below as 0, and pads the serial with NULs.
    std::memset(user, 0, kUserAreaSize);
    store_le32(user + user_area::kFirmwareVersion, config.firmware.word());
    store_le32(user + user_area::kExcludedOnes, config.excluded_words[0]);
    store_le32(user + user_area::kExcludedOnes + 4, config.excluded_words[1]);
    // All 128 slots start erased, so ports without a configured MAC keep 0xFF slots.
    std::memset(user + user_area::kMacSlots, 0xFF, 128 * user_area::kMacSlotSize);
    for (std::size_t p = 0; p < config.macs.size() && p < 128; ++p) store_mac_slot(image, unsigned(p), config.macs[p]);
    // The serial is cut at kSerialSize bytes, and shorter serials keep the zero padding from the
    // memset.
    std::memcpy(user + user_area::kSerial, config.serial.data(),
                config.serial.size() < user_area::kSerialSize ? config.serial.size() : user_area::kSerialSize);
    store_le32(user + user_area::kBootRomVersion, config.boot_rom.word());
    if (config.vpd) {
        build_vpd(config, image + kVpdAddress);
        // The fill-in reads the MAC slots and the serial, so it has to follow the user-area writes
        // above.
        if (config.vpd_fields) fill_vpd_fields(image);
    }
    std::uint8_t* reserved = image + kReservedAddress;
    // Each word holds its own index added to a fixed base, and the text header then overwrites the
    // first 64 bytes.
    for (std::uint32_t i = 0; i < kReservedSize / 4; ++i) store_le32(reserved + 4 * i, 0xCA1B0000u + i);
    char header[64] = {0};
    // %.32s limits the serial to 32 characters. The buffer was zeroed, so the bytes after the text
    // stay zero.
    std::snprintf(header, sizeof header, "Corvel reserved area: board %.32s", config.serial.c_str());
    std::memcpy(reserved, header, sizeof header);

    // Sector 63: copy of sector 0.
    std::memcpy(image + kBootCopyAddress, image, kSectorSize);

    // Built last, over the image as finished above. When digest_table is false nothing is written
    // here.
    if (config.digest_table) build_digest_table(image);
}

std::vector<std::uint8_t> build_image(const ImageConfig& config) {
    std::vector<std::uint8_t> image(kFlashSize);
    build_image_into(config, image.data());
    return image;
}

int rom_image_name(std::uint32_t board_type, std::string_view serial, std::string* name) {
    const cv::ImageNameChoice choice = cv::choose_image_name(board_type, serial);
    // The name is stored even when no image matches.
    if (name) *name = choice.name;
    switch (choice.match) {
        case cv::ImageNameMatch::kFound: return cv::result::kOk;
        case cv::ImageNameMatch::kNoVariant: return cv::result::kNoImageVariant;
        case cv::ImageNameMatch::kNoImageForType: return cv::result::kNoImageForType;
    }
    // Reached only for a match value outside the three listed cases.
    return cv::result::kNoImageForType;
}

static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parse_mac(std::string_view text, MacAddress* mac) {
    MacAddress out;
    // Exactly 17 characters means separated pairs, and exactly 12 means bare digits. Every other
    // length is rejected.
    const bool colons = text.size() == 17;
    if (!colons && text.size() != 12) return false;
    for (int k = 0; k < 6; ++k) {
        const std::size_t at = colons ? std::size_t(3 * k) : std::size_t(2 * k);
        // Each separator may be ':' or '-' on its own, so mixed forms such as "00-0C-D7:00:10:01"
        // are accepted.
        if (colons && k > 0 && text[at - 1] != ':' && text[at - 1] != '-') return false;
        const int hi = hex_value(text[at]), lo = hex_value(text[at + 1]);
        if (hi < 0 || lo < 0) return false;
        out.bytes[k] = std::uint8_t(hi << 4 | lo);
    }
    // *mac is written only after all six pairs have parsed.
    if (mac) *mac = out;
    return true;
}

std::string format_mac(const MacAddress& mac) {
    char text[24];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac.bytes[0], mac.bytes[1], mac.bytes[2],
                  mac.bytes[3], mac.bytes[4], mac.bytes[5]);
    return text;
}

bool parse_version(std::string_view text, Version* version) {
    unsigned long parts[3] = {0, 0, 0};
    int part = 0;
    bool digit = false;
    for (char c : text) {
        if (c == '.') {
            if (!digit || ++part > 2) return false;
            digit = false;
        } else if (c >= '0' && c <= '9') {
            parts[part] = parts[part] * 10 + unsigned(c - '0');
            // Checking after each digit keeps the running value small, far below overflow.
            if (parts[part] > 65535) return false;
            digit = true;
        } else {
            return false;
        }
    }
    // Exactly three non-empty parts. "3.4" fails, and "256.0.0" fails on the major limit. Leading
    // zeros, as in "03.4.120", are accepted.
    if (part != 2 || !digit || parts[0] > 255 || parts[1] > 255) return false;
    if (version) *version = Version{std::uint8_t(parts[0]), std::uint8_t(parts[1]), std::uint16_t(parts[2])};
    return true;
}

std::string format_version(const Version& version) {
    char text[24];
    std::snprintf(text, sizeof text, "%u.%u.%u", unsigned(version.major), unsigned(version.minor),
                  unsigned(version.sub));
    return text;
}

}  // namespace cvsim
