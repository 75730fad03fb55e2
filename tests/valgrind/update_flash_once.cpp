// One complete firmware update through the export, on the built-in
// simulated rig (device 0, the 10G Fiber board), from an image made by the
// simulator's image builder, in a working directory of its own that is
// removed at the end. Exit status 0 when the update succeeded and the board
// carries the image's firmware version; run under valgrind by CTest.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "adapterlib.h"
#include "rig.h"
#include "sim_image_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFirmwareVersionAddress = 0x3E8408;

// The image for the fiber board of the built-in rig, with a new firmware.
cvsim::ImageConfig new_fiber_image() {
    cvsim::ImageConfig config;
    config.board_type = 11;
    config.serial = "MX7A0001";
    config.firmware = cvsim::Version{4, 1, 300};
    config.firmware_seed = 0x5EED;
    return config;
}

// The progress lines of a whole update run to thousands; errors stay.
void silence_stdout() {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0 && dup2(null, STDOUT_FILENO) >= 0) close(null);
}

}  // namespace

int main() {
    unsetenv("CV_NIC_SIM");  // the built-in rig, whatever the caller's environment
    std::string pattern = (fs::temp_directory_path() / "cv_update_once_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path work(pattern);
    const fs::path previous = fs::current_path();
    fs::current_path(work);

    const cvsim::ImageConfig config = new_fiber_image();
    const std::vector<std::uint8_t> image = cvsim::build_image(config);
    fs::create_directories("images");
    std::ofstream("images/fiber_romimage", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));

    silence_stdout();
    const std::int32_t result = UpdateFlash(0, "images");
    const std::uint32_t version = cvsim::active_rig().board_of_device(0)->peek_flash_word(kFirmwareVersionAddress);
    const std::uint32_t expected = config.firmware.word();
    cvsim::set_active_rig_for_tests(nullptr);

    fs::current_path(previous);
    fs::remove_all(work);
    if (result != 0 || version != expected) {
        std::fprintf(stderr, "UpdateFlash gave %d; firmware version word 0x%08X, expected 0x%08X\n", int(result),
                     unsigned(version), unsigned(expected));
        return 1;
    }
    return 0;
}
