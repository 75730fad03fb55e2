// Feeds directory and file path texts (overlong, odd characters, trailing
// separators, empty) to the exports that take them, and serial numbers and
// times to the backup file name builder. Input: operation, adapter index
// (signed byte), then the text up to the first NUL:
//   0 UpdateFlash with the text as image directory
//   1 GetFirmwareFileVersion with the text as image directory
//   2 RestoreBackupFlash with the text as backup path
//   3 UpdateBios with the text as descriptor path
//   4 UpdateFlash searching for the image, with the text as BASEDIR
//   5 backup_file_name: firmware version (4 bytes), time (8 bytes), serial
//   6 make_image_path with the text as directory
// The scratch directory holds only decoys: a folder named like the fiber
// board's image, short images (also under base/sw/bin), a backup of another
// serial number, a short backup, descriptors the update refuses. So no call
// may succeed or touch the flash, and a backup name must always be one
// plain file name that can be created in the working directory.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "adapterlib.h"
#include "backup_name.h"
#include "fuzz_support.h"
#include "rom_image.h"
#include "session.h"
#include "sim_image_builder.h"

namespace {

using cv::fuzz::require;
using cv::fuzz::RigLayout;

constexpr RigLayout kLayout = RigLayout::kFiberOnly;
constexpr const char* kImageName = "fiber_romimage";

enum Operation : std::uint8_t {
    kUpdateFlash,
    kFirmwareFileVersion,
    kRestoreBackup,
    kUpdateBios,
    kBaseDirSearch,
    kBackupName,
    kImagePath,
    kOperationCount,
};

void check_backup_name(cv::fuzz::InputReader& input) {
    const std::uint32_t version = input.u32();
    const std::uint64_t low = input.u32();
    const std::time_t when_seconds = std::time_t(low | std::uint64_t(input.u32()) << 32);
    std::tm when{};
    if (gmtime_r(&when_seconds, &when) == nullptr) return;  // not a time the system can give
    const std::string raw = input.rest();
    const std::string serial = cv::fuzz::text_of(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
    const std::string name = cv::backup_file_name(serial, version, when);
    require(name.rfind("flashbackup_", 0) == 0, "a backup name without its prefix");
    require(name.size() <= cv::kMaxBackupNameLength, "a backup name longer than 255 characters");
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        require(byte > 0x20 && byte < 0x7F && std::strchr("\\/:*?\"<>|", c) == nullptr,
                "a backup name with a character a file name cannot hold");
    }
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    require(fd >= 0, "a backup name that cannot be created: " + name);
    close(fd);
}

void check_image_path(cv::Session& session, const std::string& directory) {
    std::string path = "unchanged";
    const std::int32_t result = cv::make_image_path(session, directory, kImageName, path);
    const bool fits = directory.size() + 1 + std::strlen(kImageName) <= cv::kMaxPathLength;
    require(result == (fits ? 0 : 16), "make_image_path gave " + std::to_string(result));
    if (fits) require(path == directory + cv::kPathSeparator + kImageName, "an image path other than directory/name");
    else require(path == "unchanged", "a refused image path was still formed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cv::fuzz::prepare_rigs();
    const std::string short_image(1000, '\x5A');
    cv::fuzz::add_fixture_directory(kImageName);
    cv::fuzz::add_fixture_file(std::string("short/") + kImageName, short_image);
    cv::fuzz::add_fixture_file(std::string("base/sw/bin/") + kImageName, short_image);
    cv::fuzz::add_fixture_file("short.bin", short_image);
    cvsim::ImageConfig other;
    other.board_type = 11;
    other.serial = "MX9Z9999";
    cv::fuzz::add_fixture_file("wrong_serial.bin", cvsim::build_image(other));
    cv::fuzz::add_fixture_file("foreign.desc", std::string("brdtype=12\nversion=1.0.0\naddr=0\nfile=short.bin\n"));
    cv::fuzz::add_fixture_file("bad.desc", std::string("hello\n"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cv::fuzz::InputReader input(data, size);
    const auto operation = Operation(input.byte() % kOperationCount);
    const int index = std::int8_t(input.byte());
    cv::fuzz::OneInput frame;
    if (operation == kBackupName) {
        check_backup_name(input);
        return 0;
    }
    const std::string raw = input.rest();
    const std::string text = cv::fuzz::text_of(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
    if (operation == kImagePath) {
        check_image_path(frame.session(), text);
        return 0;
    }

    cv::fuzz::fresh_rig(kLayout);
    // The rig's only device is device 0: every other index names no board,
    // and work on a board asked of it is refused with -1.
    const bool absent = index != 0;
    std::int32_t result = 0;
    switch (operation) {
    case kUpdateFlash:
        result = UpdateFlash(index, text.c_str());
        require(absent ? result == -1 : result == 16,
                "UpdateFlash on a decoy directory gave " + std::to_string(result));
        break;
    case kFirmwareFileVersion: {
        std::int32_t version = 0x5A5A5A5A;
        result = GetFirmwareFileVersion(text.c_str(), &version);
        require(result == -1 && version == 0x5A5A5A5A, "GetFirmwareFileVersion found an image among decoys");
        break;
    }
    case kRestoreBackup:
        result = RestoreBackupFlash(index, text.c_str());
        require(absent ? result == -1 : result == 5 || result == 16,
                "RestoreBackupFlash of a decoy gave " + std::to_string(result));
        break;
    case kUpdateBios:
        result = UpdateBios(index, text.c_str());
        require(absent ? result == -1 : result == 31, "UpdateBios of a decoy gave " + std::to_string(result));
        break;
    case kBaseDirSearch:
        setenv(cv::kBaseDirVariable, text.c_str(), 1);
        result = UpdateFlash(index, nullptr);
        require(absent ? result == -1 : result == 16 || result == 21,
                "UpdateFlash searching BASEDIR gave " + std::to_string(result));
        break;
    default:
        break;
    }
    cv::fuzz::expect_boards_safe("a call with a decoy path");
    cv::fuzz::expect_flash_unchanged(kLayout, 0, "a call with a decoy path");
    return 0;
}
