/*
 * Decides when update may pass over a board. firmware_is_current compares version words as (major,
 * minor, sub) tuples under the invocation's --if-newer or --if-different rule. image_is_missing
 * reads an image check's result code, and looks in the folder only for a file error with a
 * directory given.
 */
#include "update_skip.h"

#include <filesystem>
#include <tuple>

#include "board_records.h"
#include "result_codes.h"
#include "rom_image.h"
#include "session.h"

namespace cv::ctl {
namespace {

// Tuples compare field by field from the left, so 1.10.0 counts as newer than 1.9.5.
auto ordered(std::uint32_t word) {
    const Version v = decode_version(word);
    return std::make_tuple(v.major, v.minor, v.sub);
}

}  // namespace

bool firmware_is_current(const Invocation& inv, std::uint32_t on_board, std::uint32_t of_image) {
    if (on_board == kNoVersion || of_image == kNoVersion) return false;
    // --if-newer is tested first and wins when both flags are set. With neither flag, a board is
    // never current.
    if (inv.if_newer) return ordered(on_board) >= ordered(of_image);
    if (inv.if_different) return ordered(on_board) == ordered(of_image);
    return false;
}

bool image_is_missing(Session& session, std::int32_t check, const std::string& dir, std::uint32_t board_type,
                      const std::string& serial) {
    if (check == result::kNoImageForType || check == result::kNoImageVariant || check == result::kDirectoryNotFound)
        return true;
    if (check != result::kFileError || dir.empty()) return false;
    std::string name;
    if (get_rom_image_name(session, board_type, serial, name) != 0) return false;
    std::error_code error;
    // If exists itself fails, `error` is set and the result is false, so a folder that cannot be
    // examined does not count as missing the image.
    return !std::filesystem::exists(std::filesystem::path(dir) / name, error) && !error;
}

}  // namespace cv::ctl
