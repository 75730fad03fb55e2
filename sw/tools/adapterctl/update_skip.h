// When `update` leaves a board as it is: --if-newer and --if-different
// compare the firmware version on the board with the image's; with --all,
// --skip-missing-image passes over a board for which the folder holds no
// image. A skipped board is not written to (no backup either) and counts
// as done.
#pragma once

#include <cstdint>
#include <string>

#include "invocation.h"

namespace cv {
struct Session;
}  // namespace cv

namespace cv::ctl {

// The `skipped` values of the JSON document.
inline constexpr const char* kSkippedCurrent = "already current";
inline constexpr const char* kSkippedNoImage = "no image";

// True when the invocation's rule (--if-newer: the board's version is the
// image's or newer; --if-different: it is the image's) leaves a board with
// firmware `on_board` alone for an image of `of_image`. Versions compare
// as major, minor, sub; a version word the flash does not set (all ones)
// on either side is never current.
bool firmware_is_current(const Invocation& inv, std::uint32_t on_board, std::uint32_t of_image);

// True when the image check's code `check` says the folder holds no image
// for the board (of `board_type` and `serial`): no image for the type (27)
// or the serial (26), none located (21), or, with a directory, the image's
// file absent from it (16). A file there that is short or unreadable is a
// failure, not a missing image.
bool image_is_missing(Session& session, std::int32_t check, const std::string& dir, std::uint32_t board_type,
                      const std::string& serial);

}  // namespace cv::ctl
