// What the console tool works out from whole-flash copies in memory
// (whole_flash.h): the sectors that fail their digest check, the
// per-sector digests of two images; and the image files it reads and writes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "md5_service.h"
#include "whole_flash.h"

namespace cv::ctl {

// Sectors whose digest (with the exclusion rule) differs from their slot
// in the image's own digest table, by the flows' rule for sector 61
// (digest_table.h).
std::vector<int> sectors_failing_digest(const FlashBytes& flash);

// Plain MD5 of every sector.
std::array<Md5Digest, 64> sector_digests(const std::uint8_t* image);

// Sectors whose plain digests differ.
std::vector<int> differing_sectors(const std::array<Md5Digest, 64>& a, const std::array<Md5Digest, 64>& b);

// Reads a 4 MiB file. False when it cannot be opened or is not 4 MiB.
bool read_image_file(const std::string& path, FlashBytes& image);

// Writes `image` to a new file (never over an existing one): the first
// free name of name_for(0), name_for(1), ... up to `attempts` names; syncs
// it with its folder and reads it back (durable_file.h). 0 with `path` the
// name written; 16 after `error` says why.
[[nodiscard]] std::int32_t write_new_file(const std::function<std::string(int)>& name_for, int attempts,
                                          const FlashBytes& image, std::string& path, std::string& error);

}  // namespace cv::ctl
