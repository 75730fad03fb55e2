// Feeds ROM image and full backup files. A 4 MiB input would be slow to
// mutate, so the input describes the file instead: a base made by the
// simulator's image builder (an image for the 10G Fiber board of device 0
// with that board's serial number, one for another board type, one for
// another serial number, or the board's own flash as a backup holds it;
// any other base: the rest of the input is the whole file), a length (exact,
// short or long by up to 64 KiB), and byte patches at offsets from the
// places the tools read (board record, user area, versions and MAC slots,
// serial number, VPD area, reserved area, sector 63).
//
// The file is checked by GetFirmwareFileVersion as the fiber board's image,
// its VPD area is filled in memory as the update does, and (action bit 0)
// RestoreBackupFlash takes it as a backup: a short one or one of another
// board (another serial number, or another port-0 MAC address than the
// driver reports) must be refused with the flash untouched; one of this
// board must come back whole (the reserved area and sector 62's own digest
// excepted), with success exactly when the flash then verifies. Writing a whole flash
// takes seconds under the sanitizers, so that last case runs only in the
// replay program, never in the fuzzing loop.
//
// Input: base, length mode, length delta (2 bytes), actions, then patches
// of {region, offset (2 bytes), length, bytes}.
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "adapterlib.h"
#include "board_records.h"
#include "digest_table.h"
#include "flash_layout.h"
#include "md5_digest.h"
#include "fuzz_support.h"
#include "sim_image_builder.h"
#include "vpd_area.h"

namespace {

using cv::fuzz::require;
using cv::fuzz::RigLayout;

constexpr RigLayout kLayout = RigLayout::kFiberOnly;
constexpr const char* kBoardSerial = "MX7A0001";
constexpr const char* kBackupName = "backup.bin";
constexpr const char* kImageDirectory = "images";
constexpr std::uint32_t kImageSize = cv::kFlashSize;
constexpr std::uint32_t kVersionOffset = 0x3E8408;
constexpr std::uint32_t kSerialOffset = 0x3E881C;
constexpr std::uint32_t kSerialSize = 32;
constexpr std::uint32_t kMacSlot0 = 0x3E8418;
constexpr std::uint8_t kRestoreAction = 0x01;

constexpr std::array<std::uint32_t, 8> kRegions = {
    0x000000,  // sector 0
    0x004000,  // board-information record
    0x3E8000,  // user area: digest table
    0x3E8400,  // versions and MAC slots
    0x3E8800,  // serial number
    0x3E8C00,  // VPD area
    0x3E9000,  // reserved area
    0x3F0000,  // sector 63
};

std::vector<std::vector<std::uint8_t>> g_bases;
// Reused from input to input: fresh 4 MiB buffers would cost a page fault
// per 4 KiB every time.
std::vector<std::uint8_t> g_file;
std::vector<std::uint8_t> g_filled;

cvsim::ImageConfig image_for(std::uint32_t board_type, const char* serial) {
    cvsim::ImageConfig config;
    config.board_type = board_type;
    config.serial = serial;
    config.firmware = cvsim::Version{4, 1, 300};
    config.boot_rom = cvsim::Version{1, 3, 0};
    config.firmware_seed = 0x5EED;
    cvsim::MacAddress mac;
    const std::uint8_t bytes[6] = {0x02, 0x11, 0x22, 0xA0, 0xFF, 0x01};
    std::memcpy(mac.bytes, bytes, sizeof bytes);
    config.macs.push_back(mac);
    return config;
}

std::uint32_t load_word(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

const std::vector<std::uint8_t>& make_file(cv::fuzz::InputReader& input) {
    const std::uint8_t base = input.byte();
    const std::uint8_t length_mode = input.byte() % 3;
    const std::uint32_t delta = input.byte() | std::uint32_t(input.byte()) << 8;
    input.byte();  // actions, read by the caller
    std::vector<std::uint8_t>& file = g_file;
    if (base >= g_bases.size()) {
        const std::string rest = input.rest();
        file.assign(rest.begin(), rest.end());
        return file;
    }
    file.assign(g_bases[base].begin(), g_bases[base].end());
    if (length_mode == 1) file.resize(kImageSize - delta - 1);
    if (length_mode == 2) file.resize(kImageSize + delta + 1, 0xA5);
    while (input.left() >= 4) {
        const std::uint32_t region = kRegions[input.byte() % kRegions.size()];
        const std::uint32_t offset = input.byte() | std::uint32_t(input.byte()) << 8;
        const std::string bytes = input.bytes(input.byte());
        for (std::size_t i = 0; i < bytes.size() && region + offset + i < file.size(); ++i)
            file[region + offset + i] = std::uint8_t(bytes[i]);
    }
    return file;
}

std::string serial_of(const std::vector<std::uint8_t>& file) {
    const char* serial = reinterpret_cast<const char*>(file.data() + kSerialOffset);
    return std::string(serial, strnlen(serial, kSerialSize));
}

// The VPD fill-in of the update on the image in memory: only the MAC text,
// the date code and the checksum may change, and the area must sum to 0.
void check_vpd_fill(const std::vector<std::uint8_t>& file) {
    if (file.size() < kImageSize || !cv::image_has_vpd(file.data())) return;  // the update never fills these
    std::vector<std::uint8_t>& image = g_filled;
    image.assign(file.begin(), file.begin() + kImageSize);
    cv::update_vpd_area(image.data());
    const std::uint32_t vpd_end = cv::kVpdAddress + cv::kVpdSize;
    require(std::memcmp(image.data(), file.data(), cv::kVpdAddress) == 0 &&
                std::memcmp(image.data() + vpd_end, file.data() + vpd_end, kImageSize - vpd_end) == 0,
            "the VPD fill-in changed a byte outside the VPD area");
    const std::uint8_t* vpd = image.data() + cv::kVpdAddress;
    const std::uint8_t* old_vpd = file.data() + cv::kVpdAddress;
    for (std::uint32_t at = 0; at < cv::kVpdSize; ++at) {
        const bool field = (at >= cv::kVpdMacText && at < cv::kVpdMacText + 13) ||
                           (at >= cv::kVpdDateCode && at < cv::kVpdDateCode + 4) || at == cv::kVpdChecksum;
        require(field || vpd[at] == old_vpd[at], "the VPD fill-in changed a byte outside its fields");
    }
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i <= cv::kVpdChecksum; ++i) sum = std::uint8_t(sum + vpd[i]);
    require(sum == 0, "the VPD bytes 0x00-0x74 do not sum to 0");
    static const char kHex[] = "0123456789ABCDEF";
    for (int k = 0; k < 6; ++k) {
        const std::uint8_t byte = image[kMacSlot0 + 5 - k];
        require(vpd[cv::kVpdMacText + 2 * k] == kHex[byte >> 4] && vpd[cv::kVpdMacText + 2 * k + 1] == kHex[byte & 15],
                "the VPD MAC text is not slot 0 in hexadecimal");
    }
    require(vpd[cv::kVpdMacText + 12] == 0, "the VPD MAC text is not terminated");
}

void check_file_version(const std::vector<std::uint8_t>& file) {
    const std::int32_t sentinel = 0x5A5A5A5A;
    std::int32_t version = sentinel;
    const std::int32_t result = GetFirmwareFileVersion(kImageDirectory, &version);
    cv::fuzz::expect_boards_safe("GetFirmwareFileVersion");
    cv::fuzz::expect_flash_unchanged(kLayout, 0, "GetFirmwareFileVersion");
    if (file.size() < kImageSize) {
        require(result == -1 && version == sentinel, "a short image passed the image check");
        return;
    }
    require(result == 0, "a whole image failed the image check");
    require(std::uint32_t(version) == load_word(file.data() + kVersionOffset), "the version is not the image's");
}

// Which reserved area a restore must leave: the board's, except words the
// board has erased and the backup has not.
std::vector<std::uint8_t> expected_after_restore(const std::vector<std::uint8_t>& file) {
    std::vector<std::uint8_t> expected(file.begin(), file.begin() + kImageSize);
    const std::uint8_t* board = cv::fuzz::original_flash(kLayout, 0).data();
    for (std::uint32_t at = cv::kReservedAddress; at < cv::kReservedAddress + cv::kReservedSize; at += 4) {
        if (load_word(board + at) == 0xFFFFFFFF && load_word(file.data() + at) != 0xFFFFFFFF) continue;
        std::memcpy(expected.data() + at, board + at, 4);
    }
    return expected;
}

// The file is this board's: its serial number, and the port-0 MAC address
// the driver reports (the one the board's flash was built with).
bool is_this_boards(const std::vector<std::uint8_t>& file) {
    const std::uint8_t* board = cv::fuzz::original_flash(kLayout, 0).data();
    const std::uint32_t slot = cv::kUserAreaAddress + cv::kUaMacSlots;
    return serial_of(file) == kBoardSerial && std::memcmp(file.data() + slot, board + slot, 6) == 0;
}

// Every sector of the flash matches its digest, as `verify` checks it.
bool flash_verifies(const std::uint8_t* flash) {
    for (int sector = 0; sector < cv::kSectorCount; ++sector) {
        if (sector == cv::kOptionalSector && load_word(flash + cv::kOptionalSectorAddress) == 0) continue;
        cv::Md5Digest digest{};
        static_cast<void>(cv::md5_image_sector(flash, cv::sector_base(sector), digest));
        std::uint8_t slot[cv::kDigestSlotSize];
        cv::store_digest_slot(slot, digest);
        if (std::memcmp(slot, flash + cv::digest_slot_address(sector), sizeof slot) != 0) return false;
    }
    return true;
}

// The restored flash is the expected one, but for sector 62's own digest,
// which the restore recomputes over the board's reserved area.
bool restored_as_expected(const std::uint8_t* flash, const std::vector<std::uint8_t>& expected) {
    const std::uint32_t own = cv::digest_slot_address(cv::kUserSector);
    return std::memcmp(flash, expected.data(), own) == 0 &&
           std::memcmp(flash + own + cv::kDigestSlotSize, expected.data() + own + cv::kDigestSlotSize,
                       kImageSize - own - cv::kDigestSlotSize) == 0;
}

void check_restore(cvsim::Rig& rig, const std::vector<std::uint8_t>& file) {
    if (!cv::fuzz::g_replaying && file.size() >= kImageSize && is_this_boards(file)) return;
    const std::int32_t result = RestoreBackupFlash(0, kBackupName);
    cv::fuzz::expect_boards_safe("RestoreBackupFlash");
    if (file.size() < kImageSize) {
        require(result == 16, "a short backup gave " + std::to_string(result));
    } else if (!is_this_boards(file)) {
        require(result == 5, "a backup of another board gave " + std::to_string(result));
    } else {
        // Written back whole; a success only when the flash verifies.
        const std::uint8_t* flash = rig.board(0).flash_data();
        require(result == (flash_verifies(flash) ? 0 : 13), "a backup of this board gave " + std::to_string(result));
        require(restored_as_expected(flash, expected_after_restore(file)),
                "the restored flash differs from the backup");
        return;
    }
    cv::fuzz::expect_flash_unchanged(kLayout, 0, "a refused restore");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_file.reserve(kImageSize + 0x10000);
    g_filled.reserve(kImageSize);
    g_bases.push_back(cvsim::build_image(image_for(11, kBoardSerial)));
    g_bases.push_back(cvsim::build_image(image_for(10, "MG4C0003")));
    g_bases.push_back(cvsim::build_image(image_for(11, "MX9Z9999")));
    g_bases.push_back(cv::fuzz::original_flash(kLayout, 0));
    cv::fuzz::add_fixture_directory(kImageDirectory);
    std::filesystem::create_symlink(std::string("../") + kBackupName,
                                    std::filesystem::path(cv::fuzz::scratch_directory()) / kImageDirectory /
                                        "fiber_romimage");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cv::fuzz::InputReader input(data, size);
    const std::uint8_t actions = size > 4 ? data[4] : 0;
    const std::vector<std::uint8_t>& file = make_file(input);

    cv::fuzz::OneInput frame;
    cv::fuzz::write_file(kBackupName, file.data(), file.size());
    check_vpd_fill(file);
    cvsim::Rig& rig = cv::fuzz::fresh_rig(kLayout);
    check_file_version(file);
    if ((actions & kRestoreAction) != 0) check_restore(rig, file);
    return 0;
}
