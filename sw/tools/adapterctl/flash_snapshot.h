// The whole flash of the current board read once, and what is worked out
// from such a copy in memory: the sectors that fail their digest check, the
// per-sector digests of two images, the identity areas they hold.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "md5_service.h"

namespace cv::ctl {

using FlashBytes = std::vector<std::uint8_t>;  // 4 MiB, byte n = flash byte n

// Reads the flash of the current device under the flash lock. 0, or the
// read's code (9 or -1), or 20 when memory runs out.
[[nodiscard]] std::int32_t read_whole_flash(FlashBytes& flash);

// Sectors whose digest (with the exclusion rule) differs from their slot
// in the image's own digest table; sector 61 only while its first word is
// not 0, as the flows verify.
std::vector<int> sectors_failing_digest(const FlashBytes& flash);

// Plain MD5 of every sector.
std::array<Md5Digest, 64> sector_digests(const std::uint8_t* image);

// Sectors whose plain digests differ.
std::vector<int> differing_sectors(const std::array<Md5Digest, 64>& a, const std::array<Md5Digest, 64>& b);

struct IdentityComparison {
    bool serial_differs = false;
    bool macs_differ = false;
    bool reserved_differs = false;
    bool vpd_differs = false;
};

IdentityComparison compare_identity(const std::uint8_t* a, const std::uint8_t* b);

// Reads a 4 MiB file. False when it cannot be opened or is not 4 MiB.
bool read_image_file(const std::string& path, FlashBytes& image);

// Writes `image` to a new file (never over an existing one): the first
// free name of name_for(0), name_for(1), ... up to `attempts` names; syncs
// it with its folder and reads it back (durable_file.h). 0 with `path` the
// name written; 16 after `error` says why.
[[nodiscard]] std::int32_t write_new_file(const std::function<std::string(int)>& name_for, int attempts,
                                          const FlashBytes& image, std::string& path, std::string& error);

}  // namespace cv::ctl
