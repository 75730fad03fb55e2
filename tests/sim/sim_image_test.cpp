// The image builder: layout, VPD, sector digest table (recomputed here with
// an exclusion rule written independently), image names, the default rig.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "board_types.h"
#include "md5_service.h"
#include "result_numbers.h"
#include "rig.h"
#include "sim_client.h"
#include "sim_digest.h"
#include "sim_image_builder.h"

namespace {

// Assembles a little-endian word from four bytes; address + 3 must lie inside the image.
std::uint32_t word_at(const std::vector<std::uint8_t>& image, std::uint32_t address) {
    return std::uint32_t(image[address]) | std::uint32_t(image[address + 1]) << 8 |
           std::uint32_t(image[address + 2]) << 16 | std::uint32_t(image[address + 3]) << 24;
}

// The digest rule written out independently: hash the sector's words in address order, the four
// words of slot 62 as 0, the words at 0x3E8410 and 0x3E8414 as all ones.
cv::Md5Digest independent_digest(const std::uint8_t* image, unsigned sector) {
    // A copy of the 64 KiB sector, so the masking below never changes the caller's image.
    std::vector<std::uint8_t> bytes(image + sector * 0x10000, image + (sector + 1) * 0x10000);
    for (std::uint32_t address = sector * 0x10000; address < (sector + 1) * 0x10000; address += 4) {
        std::uint8_t* p = bytes.data() + (address - sector * 0x10000);
        // Slot 62 lies in sector 62 itself, at 0x3E8000 + 16 × 62 = 0x3E83E0, and its four words
        // are 0x3E83E0, 0x3E83E4, 0x3E83E8 and 0x3E83EC; no other sector reaches these addresses.
        if (address >= 0x3E83E0 && address <= 0x3E83EC) std::memset(p, 0x00, 4);
        if (address == 0x3E8410 || address == 0x3E8414) std::memset(p, 0xFF, 4);
    }
    // EXPECT rather than ASSERT because gtest's ASSERT macros may only be used in functions
    // returning void; each call returns 0 on success.
    cv::Md5Service md5;
    EXPECT_EQ(md5.begin(), 0u);
    EXPECT_EQ(md5.update(bytes.data(), bytes.size()), 0u);
    cv::Md5Digest digest{};
    EXPECT_EQ(md5.finish(digest), 0u);
    return digest;
}

// Slot s read as in read_sector_digest: words at +12, +8, +4, +0, each most significant byte first.
cv::Md5Digest slot_digest(const std::uint8_t* image, unsigned sector) {
    // The slot's words are taken from +12 down to +0, each most significant byte first, so digest
    // byte k is slot byte 15 - k, as SlotBytesAreReversed checks.
    cv::Md5Digest digest{};
    const std::uint32_t slot = 0x3E8000 + 16 * sector;
    int k = 0;
    for (std::uint32_t off : {12u, 8u, 4u, 0u}) {
        const std::uint8_t* p = image + slot + off;
        const std::uint32_t w = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        for (int shift = 24; shift >= 0; shift -= 8) digest[std::size_t(k++)] = std::uint8_t(w >> shift);
    }
    return digest;
}

// Board type 12 with two MACs, one for each of the type's two ports.
cvsim::ImageConfig two_port_config() {
    cvsim::ImageConfig config;
    config.board_type = 12;
    config.serial = "MT8B0002";
    config.firmware = cvsim::Version{3, 4, 1234};
    config.boot_rom = cvsim::Version{1, 2, 7};
    cvsim::MacAddress a, b;
    cvsim::parse_mac("02:11:22:A0:FF:01", &a);
    cvsim::parse_mac("00:11:22:33:44:55", &b);
    config.macs = {a, b};
    return config;
}

// Layout-only tests skip the digest table: under Wine every digest costs a
// CryptoAPI context (about 19 ms).
cvsim::ImageConfig layout_config() {
    cvsim::ImageConfig config = two_port_config();
    config.digest_table = false;
    return config;
}

// Each configured value is read back as a little-endian word at its fixed offset in the record at
// 0x4000.
TEST(ImageBuilder, BoardInformationRecord) {
    cvsim::ImageConfig config = layout_config();
    config.crystal_mhz = 33;
    config.ddr_code = 7;
    config.qdr_code = 2;
    config.cache_check = 0;
    const auto image = cvsim::build_image(config);
    ASSERT_EQ(image.size(), 0x400000u);
    EXPECT_EQ(word_at(image, 0x4008), 12u);
    EXPECT_EQ(word_at(image, 0x4004), 2u);
    EXPECT_EQ(word_at(image, 0x4014), 3u);
    EXPECT_EQ(word_at(image, 0x402C), 0u);
    EXPECT_EQ(word_at(image, 0x4058), 33u);
    EXPECT_EQ(word_at(image, 0x4064), 7u);
    EXPECT_EQ(word_at(image, 0x410C), 2u);
}

// Version bytes are major, minor, then the 16-bit sub low byte first: 1234 = 0x04D2, giving D2 04.
TEST(ImageBuilder, UserArea) {
    const auto image = cvsim::build_image(layout_config());
    // Firmware 3.4.1234: bytes 03 04 D2 04.
    EXPECT_EQ(image[0x3E8408], 3);
    EXPECT_EQ(image[0x3E8409], 4);
    EXPECT_EQ(image[0x3E840A], 0xD2);
    EXPECT_EQ(image[0x3E840B], 0x04);
    EXPECT_EQ(word_at(image, 0x3E883C), cvsim::Version({1, 2, 7}).word());
    // MAC slot 1 bytes 55 44 33 22 11 00: 00:11:22:33:44:55.
    const std::uint8_t slot1[6] = {0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
    // MAC slots are 8 bytes apart from slot 0 at 0x3E8418 and hold the address in reverse byte
    // order; slot 2 at 0x3E8428 stays erased because the config has only two MACs.
    EXPECT_EQ(std::memcmp(&image[0x3E8420], slot1, 6), 0);
    EXPECT_EQ(cvsim::format_mac(cvsim::load_mac_slot(image.data(), 0)), "02:11:22:A0:FF:01");
    EXPECT_EQ(image[0x3E8428], 0xFF) << "unused slot erased";
    EXPECT_STREQ(reinterpret_cast<const char*>(&image[0x3E881C]), "MT8B0002");
    // The serial is NUL-padded up to 0x3E883C, the boot ROM version word.
    for (std::uint32_t a = 0x3E881C + 8; a < 0x3E883C; ++a) ASSERT_EQ(image[a], 0);
}

// Parts of sector 62 that the builder does not fill keep the erased value 0xFF.
TEST(ImageBuilder, Sector62RestIsErasedAndReservedAreaRecognisable) {
    const auto image = cvsim::build_image(layout_config());
    for (std::uint32_t a = 0x3E0000; a < 0x3E8000; ++a) ASSERT_EQ(image[a], 0xFF) << a;
    for (std::uint32_t a = 0x3E8840; a < 0x3E8C00; ++a) ASSERT_EQ(image[a], 0xFF) << a;
    for (std::uint32_t a = 0x3EA000; a < 0x3F0000; ++a) ASSERT_EQ(image[a], 0xFF) << a;
    const std::string reserved(reinterpret_cast<const char*>(&image[0x3E9000]));
    EXPECT_EQ(reserved, "Corvel reserved area: board MT8B0002");
    // The reserved area also ends with a fixed word at 0x3E9FFC.
    EXPECT_EQ(word_at(image, 0x3E9FFC), 0xCA1B0000u + 1023);
}

TEST(ImageBuilder, Sector63CopiesSector0AndSector61) {
    cvsim::ImageConfig config = two_port_config();
    auto image = cvsim::build_image(config);
    // Sector 63 is a byte-for-byte copy of sector 0.
    EXPECT_EQ(std::memcmp(&image[0], &image[0x3F0000], 0x10000), 0);
    EXPECT_NE(word_at(image, 0x3D0000), 0u);
    // The zeroed first word of sector 61 still verifies, so the digests are taken from the image
    // as finally laid out.
    config.sector61_first_word_zero = true;
    image = cvsim::build_image(config);
    EXPECT_EQ(word_at(image, 0x3D0000), 0u);
    EXPECT_EQ(cvsim::verify_digest_table(image.data()), 0);
}

// Equal configs give identical images, and changing only the firmware sub version from 1234 to
// 1235 changes the 1 MiB that starts at 0x10000.
TEST(ImageBuilder, ContentIsDeterministicAndVariesWithVersion) {
    const auto a = cvsim::build_image(layout_config());
    const auto b = cvsim::build_image(layout_config());
    EXPECT_EQ(a, b);
    cvsim::ImageConfig other = layout_config();
    other.firmware.sub = 1235;
    const auto c = cvsim::build_image(other);
    EXPECT_NE(std::memcmp(&a[0x10000], &c[0x10000], 0x100000), 0);
}

// Checks all 64 slots against the independent rule and then the builder's own verifier.
TEST(ImageBuilder, DigestTableVerifiesIndependently) {
    const auto image = cvsim::build_image(two_port_config());
    for (unsigned s = 0; s < 64; ++s)
        EXPECT_EQ(independent_digest(image.data(), s), slot_digest(image.data(), s)) << "sector " << s;
    EXPECT_EQ(cvsim::verify_digest_table(image.data()), 0);
}

TEST(ImageBuilder, SlotBytesAreReversed) {
    const auto image = cvsim::build_image(two_port_config());
    const cv::Md5Digest d = independent_digest(image.data(), 5);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(image[0x3E8000 + 16 * 5 + k], d[std::size_t(15 - k)]);
}

// The XORs land only in excluded bytes: all 16 of slot 62, a byte of the word at 0x3E8410 and the
// top byte of the word at 0x3E8414, so the digest stays the same.
TEST(ImageBuilder, ExclusionRuleOfSector62) {
    auto image = cvsim::build_image(two_port_config());
    const cv::Md5Digest original = cvsim::sector_digest(image.data(), 62);
    auto changed = image;
    for (std::uint32_t a = 0x3E83E0; a < 0x3E83F0; ++a) changed[a] ^= 0x5A;
    changed[0x3E8410] ^= 1;
    changed[0x3E8417] ^= 0x80;
    EXPECT_EQ(cvsim::sector_digest(changed.data(), 62), original);
    EXPECT_EQ(independent_digest(changed.data(), 62), original);
    // Bytes just outside each excluded range (0x3E83DF before the slot, 0x3E83F0 after it,
    // 0x3E840F before 0x3E8410, 0x3E8418 after 0x3E8417) and others elsewhere in the sector must
    // each change the digest.
    for (std::uint32_t a : {0x3E83DFu, 0x3E83F0u, 0x3E840Fu, 0x3E8418u, 0x3E881Cu, 0x3E9000u, 0x3E0000u}) {
        auto one = image;
        one[a] ^= 1;
        EXPECT_NE(cvsim::sector_digest(one.data(), 62), original) << std::hex << a;
    }
}

TEST(ImageBuilder, BitRotIsDetected) {
    auto image = cvsim::build_image(two_port_config());
    image[0x123456] ^= 0x10;
    std::uint64_t bad = 0;
    EXPECT_EQ(cvsim::verify_digest_table(image.data(), &bad), 1);
    // 0x123456 >> 16 = 0x12, so the one bad sector is 18 and only bit 18 of the mask is set.
    EXPECT_EQ(bad, std::uint64_t(1) << 0x12);
}

TEST(ImageBuilder, ImageWithoutDigestTableFails) {
    cvsim::ImageConfig config = two_port_config();
    config.digest_table = false;
    const auto image = cvsim::build_image(config);
    // The test asks only for more than 60 mismatches, not an exact count.
    EXPECT_GT(cvsim::verify_digest_table(image.data()), 60);
}

// ---- VPD ---------------------------------------------------------------------------

TEST(ImageBuilder, VpdAreaFollowsPciVpd) {
    // PCI VPD layout: tag 0x82 opens the identifier string, whose 16-bit little-endian length is
    // in bytes 1 and 2, and tag 0x90 for the read-only fields follows it.
    const auto image = cvsim::build_image(layout_config());
    const std::uint8_t* vpd = &image[0x3E8C00];
    EXPECT_EQ(vpd[0], 0x82);
    const unsigned ident = vpd[1] | vpd[2] << 8;
    EXPECT_EQ(vpd[3 + ident], 0x90) << "VPD-R follows the identifier string";
    std::uint8_t sum = 0;
    // The RV rule: bytes 0 to 0x74, the checksum byte included, sum to 0 modulo 256.
    for (int i = 0; i <= 0x74; ++i) sum = std::uint8_t(sum + vpd[i]);
    EXPECT_EQ(sum, 0) << "RV checksum";
    EXPECT_EQ(vpd[0x71], 'R');
    EXPECT_EQ(vpd[0x72], 'V');
    // The MAC of slot 0 as 12 upper-case hex digits with no separators.
    EXPECT_STREQ(reinterpret_cast<const char*>(vpd + 0x48), "021122A0FF01");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vpd + 0x6D), 4), "9644") << "'8' (56) + 40 = 96; 'B' -> 44";
}

TEST(ImageBuilder, VpdDateCode) {
    struct Case {
        const char* serial;
        const char* code;
    } cases[] = {
        {"MX7A0001", "9540"},  // '7' (55) + 40 = 95; 'A' -> 40
        {"MX7b0001", "9544"},  // lower-case b -> 44
        {"MX719999", "9501"},
        {"MX7C", "9548"},
        {"MXZ1", "-101"},      // 'Z' (90) + 40 = 130 -> -126 as signed 8 bits
        {"MX70", "9500"},      // fourth character outside the table: "00" (no week is defined for it)
    };
    // Only the serial changes between cases; the four-character code is read at VPD offset 0x6D.
    // In "-101", "-1" is the start of -126 and "01" comes from the fourth character '1'.
    for (const Case& c : cases) {
        cvsim::ImageConfig config = layout_config();
        config.serial = c.serial;
        const auto image = cvsim::build_image(config);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[0x3E8C6D]), 4), c.code) << c.serial;
    }
}

TEST(ImageBuilder, NoVpd) {
    cvsim::ImageConfig config = two_port_config();
    config.vpd = false;
    const auto image = cvsim::build_image(config);
    // Without VPD the area stays erased, yet the digest table still verifies.
    EXPECT_EQ(image[0x3E8C00], 0xFF);
    EXPECT_EQ(cvsim::verify_digest_table(image.data()), 0);
}

TEST(ImageBuilder, FillVpdFieldsMatchesUpdateVpdArea) {
    cvsim::ImageConfig config = layout_config();
    config.vpd_fields = false;
    auto image = cvsim::build_image(config);
    // With vpd_fields off the MAC text field is left as 0.
    EXPECT_EQ(image[0x3E8C48], 0);
    // As the update does after copying the board's serial and MAC slots in.
    const char serial[] = "MX3b9999";
    std::memcpy(&image[0x3E881C], serial, sizeof serial);
    // Slot 0 holds 02:11:22:A0:FF:01 in reverse byte order.
    const std::uint8_t slot0[6] = {0x01, 0xFF, 0xA0, 0x22, 0x11, 0x02};
    std::memcpy(&image[0x3E8418], slot0, 6);
    cvsim::fill_vpd_fields(image.data());
    EXPECT_STREQ(reinterpret_cast<const char*>(&image[0x3E8C48]), "021122A0FF01");
    // '3' (51) + 40 = 91 and lower-case 'b' gives 44, so "9144".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[0x3E8C6D]), 4), "9144");
    std::uint8_t sum = 0;
    for (int i = 0; i <= 0x74; ++i) sum = std::uint8_t(sum + image[0x3E8C00 + std::size_t(i)]);
    EXPECT_EQ(sum, 0);
}

// ---- names and texts ------------------------------------------------------------------

TEST(ImageNames, ChosenByBoardTypeAndSerialLetters) {
    // Return 0 picks an image. 26 is returned when the type is known but the serial letters fit
    // none of its images, and 27 when the type has no image (12) or is unknown (7). On any failure
    // the name is "unknown_romimage". Letters match without regard to case.
    struct Case {
        std::uint32_t type;
        const char* serial;
        int code;
        const char* name;
    } cases[] = {
        {10, "MG1A", 0, "four_romimage"},   {10, "mg1A", 0, "four_romimage"},
        {10, "MX1A", 26, "unknown_romimage"}, {11, "MX7A", 0, "fiber_romimage"},
        {11, "mx7a", 0, "fiber_romimage"},  {11, "M2", 0, "fiber_b_romimage"},
        {11, "IF00", 0, "fiber_a_romimage"}, {11, "if00", 0, "fiber_a_romimage"},
        {11, "M5", 26, "unknown_romimage"}, {11, "MF00", 26, "unknown_romimage"},
        {12, "MX7A", 27, "unknown_romimage"}, {13, "MZ00", 0, "bladea_romimage"},
        {14, "VM00", 0, "bladeb_romimage"}, {14, "MV00", 26, "unknown_romimage"},
        {15, "XK00", 0, "cable_romimage"},  {15, "9k", 0, "cable_romimage"},
        {15, "AY", 0, "cable_b_romimage"},  {15, "AZ", 26, "unknown_romimage"},
        {7, "MX", 27, "unknown_romimage"},  {11, "", 26, "unknown_romimage"},
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(cvsim::rom_image_name(c.type, c.serial, &name), c.code) << c.type << " " << c.serial;
        EXPECT_EQ(name, c.name) << c.type << " " << c.serial;
    }
}

TEST(ImageNames, BoardTypeTable) {
    EXPECT_STREQ(cv::find_board_type(10)->name, "Four 1G");
    EXPECT_EQ(cv::board_port_count(10), 4);
    EXPECT_STREQ(cv::find_board_type(12)->name, "Twin 1G");
    EXPECT_EQ(cv::board_port_count(12), 2);
    // An unknown type yields nullptr and a port count of 0.
    EXPECT_EQ(cv::find_board_type(7), nullptr);
    EXPECT_EQ(cv::board_port_count(7), 0);
}

// Sample images and rigs use each type's sample serial number: it must pick
// the type's own image, or none for the type that has no image at all.
TEST(ImageNames, EveryTypesSampleSerialPicksAnImageOfItsType) {
    // rfind(stem, 0) == 0 tests that the name starts with the row's file stem.
    for (const cv::BoardType& row : cv::kBoardTypes) {
        SCOPED_TRACE(row.name);
        std::string name;
        const int code = cvsim::rom_image_name(row.code, row.sample_serial, &name);
        // Type 12 is the one row with no image, so kNoImageForType (27, as rom_image_name returns
        // for it in the case table above) is expected.
        if (row.code == 12) {
            EXPECT_EQ(code, cv::result::kNoImageForType);
        } else {
            EXPECT_EQ(code, cv::result::kOk);
            EXPECT_EQ(name.rfind(row.file_stem, 0), 0u) << name;
        }
    }
}

TEST(Texts, MacAndVersion) {
    cvsim::MacAddress mac;
    EXPECT_TRUE(cvsim::parse_mac("00:0c:D7:00:10:01", &mac));
    EXPECT_EQ(cvsim::format_mac(mac), "00:0C:D7:00:10:01");
    // parse_mac also takes 12 bare hex digits, and any case; format_mac prints upper case with
    // colons.
    EXPECT_TRUE(cvsim::parse_mac("000CD7001001", &mac));
    EXPECT_FALSE(cvsim::parse_mac("00:0C:D7:00:10", &mac));
    EXPECT_FALSE(cvsim::parse_mac("00:0C:D7:00:10:0G", &mac));
    cvsim::Version v;
    EXPECT_TRUE(cvsim::parse_version("3.4.1234", &v));
    // Major in byte 0, minor in byte 1 and sub in the upper 16 bits: 3 | 4 << 8 | 1234 << 16 =
    // 0x04D20403.
    EXPECT_EQ(v.word(), 0x04D20403u);
    EXPECT_EQ(cvsim::format_version(v), "3.4.1234");
    EXPECT_FALSE(cvsim::parse_version("3.4", &v));
    // Major must fit in 8 bits and sub in 16, and all three parts must be present and non-empty.
    EXPECT_FALSE(cvsim::parse_version("256.0.0", &v));
    EXPECT_FALSE(cvsim::parse_version("1.2.65536", &v));
    EXPECT_FALSE(cvsim::parse_version("1..2", &v));
}

// ---- the default rig ----------------------------------------------------------------

TEST(DefaultRig, DevicesBoardsAndPorts) {
    // Board 0 carries device 0 and board 1 carries devices 1 and 2; device 3 has no board.
    auto rig = cvsim::make_default_rig();
    ASSERT_EQ(rig->board_count(), 2);
    EXPECT_EQ(rig->device_numbers(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(rig->board_of_device(0), &rig->board(0));
    EXPECT_EQ(rig->board_of_device(1), &rig->board(1));
    EXPECT_EQ(rig->board_of_device(2), &rig->board(1));
    EXPECT_EQ(rig->board_of_device(3), nullptr);
    for (int b = 0; b < 2; ++b) {
        const cvsim::Board& board = rig->board(b);
        // The type word at 0x4008 in each flash matches the config, and the config's port count
        // matches the type table.
        const std::uint32_t type = board.peek_flash_word(0x4008);
        EXPECT_EQ(type, board.config().board_type);
        EXPECT_EQ(cv::board_port_count(type), int(board.config().ports.size()));
    }
    // Distinct MACs, each in its port's slot.
    std::set<std::string> macs;
    for (int d : rig->device_numbers()) {
        cvsim::Port* port = rig->port(d);
        macs.insert(cvsim::format_mac(port->mac));
        // Each port's MAC is found in the flash slot whose index is its port number.
        EXPECT_EQ(cvsim::load_mac_slot(port->board->flash_data(), port->port_number), port->mac) << d;
        EXPECT_FALSE(port->name.empty());
    }
    EXPECT_EQ(macs.size(), 3u);
    // Serial numbers fit the image naming table (the fiber board has an image).
    std::string name;
    // The serial is read in place from the flash at 0x3E881C; board 0 is the fiber type 11 and has
    // an image, and type 12 gives 27.
    EXPECT_EQ(cvsim::rom_image_name(11, reinterpret_cast<const char*>(rig->board(0).flash_data() + 0x3E881C), &name), 0);
    EXPECT_EQ(name, "fiber_romimage");
    EXPECT_EQ(cvsim::rom_image_name(12, reinterpret_cast<const char*>(rig->board(1).flash_data() + 0x3E881C), &name), 27);
}

TEST(DefaultRig, EveryFlashVerifies) {
    auto rig = cvsim::make_default_rig();
    for (int b = 0; b < rig->board_count(); ++b) {
        EXPECT_EQ(cvsim::verify_digest_table(rig->board(b).flash_data()), 0) << b;
        for (unsigned s = 0; s < 64; ++s) {
            EXPECT_EQ(independent_digest(rig->board(b).flash_data(), s), slot_digest(rig->board(b).flash_data(), s));
        }
    }
}

// Goes through the client's flash word reads and its MD5 request instead of the raw array; devices
// 0 and 1 cover both boards.
TEST(DefaultRig, VerifiesThroughFlashWordRequests) {
    auto rig = cvsim::make_default_rig();
    for (int device : {0, 1}) {
        simtest::Client client(*rig, device);
        for (unsigned s = 0; s < 64; ++s) {
            cv::Md5Digest stored{};
            // read_sector_digest: words at slot + 12, + 8, + 4, + 0, most significant byte first.
            int k = 0;
            for (std::uint32_t off : {12u, 8u, 4u, 0u}) {
                const std::uint32_t w = client.flash(0x3E8000 + 16 * s + off);
                for (int shift = 24; shift >= 0; shift -= 8) stored[std::size_t(k++)] = std::uint8_t(w >> shift);
            }
            EXPECT_EQ(client.md5_sector(s), stored) << "device " << device << " sector " << s;
        }
    }
}

TEST(DefaultRig, FreshEachTime) {
    auto a = cvsim::make_default_rig();
    a->board(0).poke_flash_byte(0, 0);
    auto b = cvsim::make_default_rig();
    // Each call builds new flash contents, so a byte poked in one rig does not appear in the next.
    EXPECT_NE(b->board(0).flash_data()[0], 0);
}

// A rig passed in replaces the active rig; nullptr drops it, so the next active_rig() call builds
// one again. An empty rig refuses open_device with 2, while the default rig opens device 0 with 0,
// which is only checked when CV_NIC_SIM is unset.
TEST(ActiveRig, DefaultWhenNoDirectoryIsNamedAndReplaceable) {
    auto replacement = std::make_unique<cvsim::Rig>();
    cvsim::Rig* raw = replacement.get();
    cvsim::set_active_rig_for_tests(std::move(replacement));
    EXPECT_EQ(&cvsim::active_rig(), raw);
    EXPECT_EQ(cvsim::active_rig().open_device(0), 2u) << "an empty rig";
    cvsim::set_active_rig_for_tests(nullptr);
    if (std::getenv("CV_NIC_SIM") == nullptr) {
        EXPECT_EQ(cvsim::active_rig().open_device(0), 0u);
    }
    cvsim::set_active_rig_for_tests(nullptr);
}

}  // namespace
