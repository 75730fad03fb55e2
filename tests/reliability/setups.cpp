/*
 * Maps each setup to a printable name and to the device numbers a flow uses: device 0 alone for
 * one board, and otherwise device 2 with the other board on device 0.
 */
#include "setups.h"

namespace cv::reliability {
namespace {

constexpr int kFirstDevice = 0;
constexpr int kBehindTheGap = 2;

}  // namespace

const char* setup_name(Setup setup) {
    switch (setup) {
        case Setup::one_board: return "one board";
        case Setup::shared_folder: return "shared folder";
        case Setup::unwritable_folder: return "unwritable folder";
    }
    return "?";
}

int target_device(Setup setup) { return setup == Setup::one_board ? kFirstDevice : kBehindTheGap; }

int other_device(Setup setup) { return setup == Setup::one_board ? -1 : kFirstDevice; }

}  // namespace cv::reliability
