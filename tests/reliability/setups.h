// The situations a flow runs in. Besides a single board in a folder of its
// own, the adversarial ones a service engineer meets: a second board of
// the same model in the rig, its sector 62 journals and leftover journals
// of the board itself in the working directory, and a working directory
// that cannot take a file.
#pragma once

#include <array>

namespace cv::reliability {

enum class Setup {
    // One board on device 0, a working directory of its own.
    one_board,
    // Two boards of one model with the same board-information record: the
    // flows work on device 2, the other board sits on device 0 (device 1
    // absent). The working directory holds the other board's journals (a
    // tied one and an old bare copy of its sector) and leftovers of the
    // board itself: an old bare copy of its sector and a journal tied to a
    // port address the driver no longer reports, both of older content.
    shared_folder,
    // The two boards as above; the working directory was removed after the
    // flow entered it, so no file can be made there (root included). The
    // flow's input files lie elsewhere.
    unwritable_folder,
};

inline constexpr std::array kAllSetups = {Setup::one_board, Setup::shared_folder, Setup::unwritable_folder};

const char* setup_name(Setup setup);

// The device the flows work on, and the other board's (-1: none).
int target_device(Setup setup);
int other_device(Setup setup);

}  // namespace cv::reliability
