// ROM image files: which image fits the current board, where it lies, how
// it is read into memory, and the image check that the update and the
// firmware-file version query run. A ROM image is 4 MiB whose byte n is
// flash byte n; full backup files have the same layout.
//
// Everything here works on the Session's current device (adapter
// selection) and prints on its streams; files are named in its folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "board_records.h"
#include "flash_layout.h"
#include "image_naming.h"
#include "result_numbers.h"

namespace cv {

struct Session;

// Separator between the image directory and the image name: the platform's.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Directory and path buffers hold 511 characters and a terminator.
inline constexpr std::size_t kPathBufferSize = 512;
inline constexpr std::size_t kMaxPathLength = kPathBufferSize - 1;

inline constexpr std::uint32_t kImageSize = kFlashSize;
inline constexpr std::uint32_t kImageVersionOffset = kUserAreaAddress + kUaFirmwareVersion;  // 0x3E8408
inline constexpr const char* kBaseDirVariable = "BASEDIR";
inline constexpr const char* kBaseDirBinaries = "/sw/bin/";

// Board type word at flash 0x4008 (rom_fast_read, under the flash lock).
// 0, or -1 when the lock or the read fails. Prints nothing.
[[nodiscard]] std::int32_t read_board_type(Session& session, std::uint32_t& board_type);

// Image name for a board type and serial number (only its first two
// characters count). 0 with a known name; 26 (type known, no variant for
// the serial) or 27 (type without image, reported on standard error) with
// "unknown_romimage".
[[nodiscard]] std::int32_t get_rom_image_name(Session& session, std::uint32_t board_type, std::string_view serial,
                                              std::string& name);

// What a search for an image found: the directory holding it (empty when
// none does) and the standard-error lines of the places it missed, in order.
struct ImageSearch {
    std::string directory;
    std::string misses;
};

// Searches the Session's folder (the working directory when it names
// none), then BASEDIR's "/sw/bin/", for a regular file named `image_name`.
// Prints nothing.
[[nodiscard]] ImageSearch search_rom_image(const Session& session, const std::string& image_name);

// Reports a search: its misses on standard error, then the directory it
// found, if any.
void print_image_search(Session& session, const ImageSearch& search);

// search_rom_image and its report. 0 with the directory the image was found
// in, else 16.
[[nodiscard]] std::int32_t locate_rom_image(Session& session, const std::string& image_name, std::string& directory);

// Image path: directory, one separator, image name. 16 (reported on
// standard error) when it would not fit the 511-character path buffer.
[[nodiscard]] std::int32_t make_image_path(Session& session, const std::string& directory,
                                           const std::string& image_name, std::string& path);

// A zero-filled image buffer, or nullptr when memory runs out.
std::unique_ptr<std::uint8_t[]> allocate_image();

// Reads the first 4 MiB of the file at `path` into `image`. 0, or 16 when
// the file does not open or is shorter (reported on standard error).
[[nodiscard]] std::int32_t read_rom_image(Session& session, const std::string& path, std::uint8_t* image);

// The user-area record of the current board, as bytes. read_flash's code.
[[nodiscard]] std::int32_t read_user_area(Session& session, UserAreaRecord& user_area);

// Reads the board type and chooses the image name for it and the serial
// number of `user_area`; prints the image name. 0, 31, 26 or 27.
[[nodiscard]] std::int32_t select_rom_image(Session& session, const UserAreaRecord& user_area,
                                            std::uint32_t& board_type, std::string& name);

// The image path for `directory`, or for the located directory when it is
// null (`search` then receives the search). 0, 21 (not located), or 16 (too
// long).
[[nodiscard]] std::int32_t resolve_image_path(Session& session, const char* directory, const std::string& image_name,
                                              std::string& path, std::optional<ImageSearch>* search = nullptr);

// What the image check found. `code` is 0 or the code of the step that
// failed; after a success the rest describes the image as it was read: the
// name chosen for the board, the search that found it (none when a
// directory was given), its path, its firmware version word and its 4 MiB.
struct CheckedImage {
    std::int32_t code = result::kFailed;
    std::string name;
    std::optional<ImageSearch> search;
    std::string path;
    std::uint32_t version = 0;
    std::unique_ptr<std::uint8_t[]> bytes;

    bool ok() const { return code == result::kOk; }
};

// The whole image check: user area, board type, image name, directory,
// image file, each step reported on the console as it goes.
[[nodiscard]] CheckedImage check_rom_image(Session& session, const char* directory);

// Runs the image check on `directory` and hands out the image's version.
// -1 for a null argument or a failed check (the output is then untouched).
[[nodiscard]] std::int32_t get_firmware_file_version(Session& session, const char* directory, std::uint32_t* version);

}  // namespace cv
