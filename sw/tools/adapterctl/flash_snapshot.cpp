/*
 * Handles whole-flash images for the console tool. It lists the sectors that fail the image's own
 * digest table, and it computes and compares a plain MD5 for each sector. It also reads an image
 * file of exactly kFlashSize bytes and writes an image to a new file through NewDurableFile.
 */
#include "flash_snapshot.h"

#include <cstdio>
#include <filesystem>

#include "digest_table.h"
#include "durable_file.h"
#include "flash_layout.h"
#include "md5_digest.h"
#include "result_codes.h"

namespace cv::ctl {

std::vector<int> sectors_failing_digest(const FlashBytes& flash) {
    std::vector<int> bad;
    for (const SectorDigestMismatch& mismatch : image_digest_mismatches(flash.data())) bad.push_back(mismatch.sector);
    return bad;
}

std::array<Md5Digest, 64> sector_digests(const std::uint8_t* image) {
    // Value-initialised, so any slot the loop does not reach stays zero.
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

bool read_image_file(const std::string& path, FlashBytes& image) {
    std::error_code error;
    // Both a wrong size and a failed size query reject the file before it is opened.
    if (std::filesystem::file_size(path, error) != kFlashSize || error) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    // The buffer is sized first; after a short read it keeps full size but the result is false.
    image.resize(kFlashSize);
    const bool read = std::fread(image.data(), 1, kFlashSize, file) == kFlashSize;
    std::fclose(file);
    return read;
}

std::int32_t write_new_file(const std::function<std::string(int)>& name_for, int attempts, const FlashBytes& image,
                            std::string& path, std::string& error) {
    NewDurableFile file;
    DurableResult written = file.create_first_free(name_for, attempts);
    // The commit runs only when a free name was created.
    if (written.ok()) written = file.commit(image);
    // The path is set even on failure, so the caller can name the file that was attempted.
    path = file.path();
    if (written.ok()) return result::kOk;
    error = written.reason;
    return result::kFileError;
}

}  // namespace cv::ctl
