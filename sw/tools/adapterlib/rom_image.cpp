/*
 * Chooses, finds and loads the ROM image for the current board. check_rom_image runs the steps in
 * a fixed order and stops at the first nonzero code: it reads the user area, reads the board type,
 * chooses a name from the board type and serial, resolves a directory and path, allocates the
 * buffer, reads the file and takes the version word. The search runs silently and only gathers its
 * miss lines, so a caller can keep an ImageSearch and report it later with print_image_search. The
 * only state these functions share is the Session's folder and streams.
 */
#include "rom_image.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

#include "flash_read.h"
#include "result_codes.h"
#include "session.h"

namespace cv {
namespace {

// Room the current-directory probe needs beyond the directory and name:
// the separator and the terminator.
constexpr std::size_t kCwdProbeExtra = 2;
// Room the BASEDIR probe needs: "/sw/bin/", the separator and the terminator.
constexpr std::size_t kBaseDirProbeExtra = 9;

// True for a regular file at `path`; a path that cannot be looked at adds
// its line to `misses`.
bool is_regular_file(const std::string& path, std::string& misses) {
    struct stat status {};
    // A failed stat leaves a line of errno text and the path. A path that exists but is not a
    // regular file, such as a directory, returns false and adds no line.
    if (stat(path.c_str(), &status) != 0) {
        misses += std::string(std::strerror(errno)) + ":Failed to open " + path + "\n";
        return false;
    }
    return S_ISREG(status.st_mode);
}

// The folder the Session names its files in: its own, or the process's
// working directory.
bool current_directory(const Session& session, std::string& directory) {
    // The Session's own folder wins, so getcwd is only consulted when the folder is empty.
    if (!session.folder.empty()) {
        directory = session.folder.string();
        return true;
    }
    char buffer[kPathBufferSize] = {};
#ifdef _WIN32
    if (_getcwd(buffer, int(sizeof buffer)) == nullptr) return false;
#else
    if (getcwd(buffer, sizeof buffer) == nullptr) return false;
#endif
    directory = buffer;
    return true;
}

bool probe_working_directory(const Session& session, const std::string& image_name, ImageSearch& search) {
    std::string cwd;
    if (!current_directory(session, cwd)) return false;
    // A path that is too long is rejected without a miss line, and the search moves on to BASEDIR.
    // Example: a 500-character cwd and an 11-character name give 500 + 11 + 2 = 513 >= 512, so it
    // is refused.
    if (cwd.size() + image_name.size() + kCwdProbeExtra >= kPathBufferSize) return false;
    if (!is_regular_file(cwd + kPathSeparator + image_name, search.misses)) return false;
    search.directory = cwd;
    return true;
}

bool probe_base_directory(const std::string& image_name, ImageSearch& search) {
    const char* base = std::getenv(kBaseDirVariable);
    if (base == nullptr) {
        search.misses += "'BASEDIR' is not defined\n";
        return false;
    }
    // As with the working directory, a base that is too long fails quietly and records no miss.
    if (std::strlen(base) + image_name.size() + kBaseDirProbeExtra >= kPathBufferSize) return false;
    const std::string binaries = std::string(base) + kBaseDirBinaries;
    if (!is_regular_file(binaries + kPathSeparator + image_name, search.misses)) return false;
    search.directory = binaries;
    return true;
}

}  // namespace

std::int32_t read_board_type(Session& session, std::uint32_t& board_type) {
    std::uint32_t word = 0;
    if (rom_fast_read(session, kBoardTypeAddress, word) != 0) return result::kFailed;
    board_type = word;
    return 0;
}

std::int32_t get_rom_image_name(Session& session, std::uint32_t board_type, std::string_view serial,
                                std::string& name) {
    const ImageNameChoice choice = choose_image_name(board_type, serial);
    name = choice.name;
    // Every case keeps choice.name, so a failed match still hands back the name that
    // choose_image_name gave. Only kNoImageForType falls through to the printed message.
    switch (choice.match) {
        case ImageNameMatch::kFound: return result::kOk;
        case ImageNameMatch::kNoVariant: return result::kNoImageVariant;
        case ImageNameMatch::kNoImageForType: break;
    }
    std::fprintf(session.err, "Bad Board Type - unknown rom image\n");
    return result::kNoImageForType;
}

ImageSearch search_rom_image(const Session& session, const std::string& image_name) {
    ImageSearch search;
    // BASEDIR is tried only when the working directory probe fails. Misses from both probes pile
    // up in `misses` in the order they were probed.
    if (!probe_working_directory(session, image_name, search))
        static_cast<void>(probe_base_directory(image_name, search));
    return search;
}

void print_image_search(Session& session, const ImageSearch& search) {
    // Misses are printed even when a later probe succeeded, so the report shows every place that
    // was tried.
    std::fputs(search.misses.c_str(), session.err);
    if (!search.directory.empty())
        std::fprintf(session.out, "NIC binary romimage found in %s\n", search.directory.c_str());
}

std::int32_t locate_rom_image(Session& session, const std::string& image_name, std::string& directory) {
    const ImageSearch search = search_rom_image(session, image_name);
    print_image_search(session, search);
    if (search.directory.empty()) return result::kFileError;
    directory = search.directory;
    return result::kOk;
}

std::int32_t make_image_path(Session& session, const std::string& directory, const std::string& image_name,
                             std::string& path) {
    // Example: a 500-character directory, one separator and an 11-character name make 512
    // characters, which is more than 511, so it is refused.
    if (directory.size() + 1 + image_name.size() > kMaxPathLength) {
        std::fprintf(session.err, "Image directory too long: the image path may hold at most %d characters\n",
                     int(kMaxPathLength));
        return result::kFileError;
    }
    path = directory + kPathSeparator + image_name;
    return result::kOk;
}

std::unique_ptr<std::uint8_t[]> allocate_image() {
    // The trailing () zero-fills the buffer. With nothrow, a failed allocation yields an empty
    // unique_ptr instead of throwing.
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[kImageSize]());
}

std::int32_t read_rom_image(Session& session, const std::string& path, std::uint8_t* image) {
    // The file is opened through the Session's folder, but the message shows `path` as the caller
    // gave it.
    std::FILE* file = std::fopen(session.path_of(path).string().c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(session.err, "Can't open file %s for reading.\n", path.c_str());
        return result::kFileError;
    }
    const std::size_t got = std::fread(image, 1, kImageSize, file);
    std::fclose(file);
    // A shorter file fails. A longer file is accepted, and only its first kImageSize bytes are
    // read.
    if (got != kImageSize) {
        std::fprintf(session.err, "Can't read romimage into memory.\n");
        return result::kFileError;
    }
    return result::kOk;
}

std::int32_t read_user_area(Session& session, UserAreaRecord& user_area) {
    std::array<std::uint32_t, kUserAreaWords> words{};
    const std::int32_t read = read_flash(session, kUserAreaAddress, kUserAreaWords, words.data());
    // read_flash's own code is passed through unchanged, not mapped to another code.
    if (read != 0) return read;
    words_to_bytes(words, user_area);
    return result::kOk;
}

std::int32_t select_rom_image(Session& session, const UserAreaRecord& user_area, std::uint32_t& board_type,
                              std::string& name) {
    if (read_board_type(session, board_type) != 0) {
        std::fprintf(session.err, "Cannot get boardtype from flash\n");
        return result::kBoardTypeUnreadable;
    }
    const std::int32_t chosen = get_rom_image_name(session, board_type, serial_field(user_area), name);
    // On 26 or 27 the name is still filled in, but it is printed only after a success.
    if (chosen != 0) return chosen;
    std::fprintf(session.out, "Rom Image        : %s\n", name.c_str());
    return result::kOk;
}

std::int32_t resolve_image_path(Session& session, const char* directory, const std::string& image_name,
                                std::string& path, std::optional<ImageSearch>* search) {
    std::string image_directory;
    if (directory != nullptr) {
        // A given directory is used as it is, without checking that it exists, and `search` is
        // left untouched.
        image_directory = directory;
    } else {
        const ImageSearch found = search_rom_image(session, image_name);
        print_image_search(session, found);
        if (found.directory.empty()) {
            std::fprintf(session.err, "Failed to locate Corvel NIC binaries\n");
            return result::kDirectoryNotFound;
        }
        image_directory = found.directory;
        // `search` receives the result only when the search located a directory.
        if (search != nullptr) *search = found;
    }
    return make_image_path(session, image_directory, image_name, path);
}

CheckedImage check_rom_image(Session& session, const char* directory) {
    CheckedImage checked;
    UserAreaRecord user_area{};
    if (read_user_area(session, user_area) != 0) {
        // Any read failure of the user area is collapsed into kFlashReadFailed.
        checked.code = result::kFlashReadFailed;
        return checked;
    }
    std::uint32_t board_type = 0;
    checked.code = select_rom_image(session, user_area, board_type, checked.name);
    if (checked.code != 0) return checked;
    checked.code = resolve_image_path(session, directory, checked.name, checked.path, &checked.search);
    if (checked.code != 0) return checked;
    std::unique_ptr<std::uint8_t[]> image = allocate_image();
    if (!image) {
        std::fprintf(session.err, "Cannot allocate memory for directory\n");
        checked.code = result::kOutOfMemory;
        return checked;
    }
    checked.code = read_rom_image(session, checked.path, image.get());
    if (checked.code != 0) return checked;
    // The version word is taken from the loaded image at the user area's firmware version field,
    // not from flash.
    checked.version = record_u32({image.get(), kImageSize}, kImageVersionOffset);
    // `bytes` is filled only here, so a failed check never carries image data.
    checked.bytes = std::move(image);
    return checked;
}

std::int32_t get_firmware_file_version(Session& session, const char* directory, std::uint32_t* version) {
    if (directory == nullptr || version == nullptr) return result::kFailed;
    const CheckedImage checked = check_rom_image(session, directory);
    // Whatever step failed, its code is collapsed to -1, and `*version` is left as the caller set
    // it.
    if (!checked.ok()) return result::kFailed;
    *version = checked.version;
    return 0;
}

}  // namespace cv
