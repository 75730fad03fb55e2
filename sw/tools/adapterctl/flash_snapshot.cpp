#include "flash_snapshot.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "board_records.h"
#include "durable_file.h"
#include "flash_layout.h"
#include "flash_read.h"
#include "md5_digest.h"
#include "result_codes.h"

namespace cv::ctl {
namespace {

constexpr std::uint32_t kMacRegion = kUserAreaAddress + kUaMacSlots;
constexpr std::uint32_t kMacRegionSize = kUaMacSlotCount * kUaMacSlotSize;
constexpr std::uint32_t kSerialAddress = kUserAreaAddress + kUaSerialNumber;

bool sector_checked(const FlashBytes& flash, int sector) {
    if (sector != kOptionalSector) return true;
    return record_u32(flash, kOptionalSectorAddress) != 0;
}

Md5Digest stored_digest(const FlashBytes& flash, int sector) {
    Md5Digest digest{};
    const std::uint8_t* slot = flash.data() + digest_slot_address(sector);
    for (std::size_t k = 0; k < digest.size(); ++k) digest[k] = slot[digest.size() - 1 - k];
    return digest;
}

bool differs(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t address, std::uint32_t size) {
    return std::memcmp(a + address, b + address, size) != 0;
}

}  // namespace

std::int32_t read_whole_flash(FlashBytes& flash) {
    std::unique_ptr<std::uint32_t[]> words(new (std::nothrow) std::uint32_t[kFlashWordCount]);
    if (!words) return result::kOutOfMemory;
    const std::int32_t read = read_flash(0, kFlashWordCount, words.get());
    if (read != 0) return read;
    flash.resize(kFlashSize);
    words_to_bytes({words.get(), kFlashWordCount}, flash);
    return result::kOk;
}

std::vector<int> sectors_failing_digest(const FlashBytes& flash) {
    std::vector<int> bad;
    for (int sector = 0; sector < kSectorCount; ++sector) {
        if (!sector_checked(flash, sector)) continue;
        Md5Digest computed{};
        static_cast<void>(md5_image_sector(flash.data(), sector_base(sector), computed));  // always 0
        if (computed != stored_digest(flash, sector)) bad.push_back(sector);
    }
    return bad;
}

std::array<Md5Digest, 64> sector_digests(const std::uint8_t* image) {
    std::array<Md5Digest, 64> digests{};
    for (int sector = 0; sector < kSectorCount; ++sector)
        digests[std::size_t(sector)] = md5_of(image + sector_base(sector), kSectorSize);
    return digests;
}

std::vector<int> differing_sectors(const std::array<Md5Digest, 64>& a, const std::array<Md5Digest, 64>& b) {
    std::vector<int> sectors;
    for (int sector = 0; sector < kSectorCount; ++sector)
        if (a[std::size_t(sector)] != b[std::size_t(sector)]) sectors.push_back(sector);
    return sectors;
}

IdentityComparison compare_identity(const std::uint8_t* a, const std::uint8_t* b) {
    IdentityComparison result;
    result.serial_differs = differs(a, b, kSerialAddress, kSerialNumberSize);
    result.macs_differ = differs(a, b, kMacRegion, kMacRegionSize);
    result.reserved_differs = differs(a, b, kReservedAddress, kReservedSize);
    result.vpd_differs = differs(a, b, kVpdAddress, kVpdSize);
    return result;
}

bool read_image_file(const std::string& path, FlashBytes& image) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) != kFlashSize || error) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    image.resize(kFlashSize);
    const bool read = std::fread(image.data(), 1, kFlashSize, file) == kFlashSize;
    std::fclose(file);
    return read;
}

std::int32_t write_new_file(const std::function<std::string(int)>& name_for, int attempts, const FlashBytes& image,
                            std::string& path, std::string& error) {
    NewDurableFile file;
    DurableResult written = file.create_first_free(name_for, attempts);
    if (written.ok()) written = file.commit(image);
    path = file.path();
    if (written.ok()) return result::kOk;
    error = written.reason;
    return result::kFileError;
}

}  // namespace cv::ctl
