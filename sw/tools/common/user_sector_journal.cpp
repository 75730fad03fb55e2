/*
 * Keeps an on-disk copy of sector 62's areas across a rewrite, and later decides whether the flash
 * is a cut-short version of such a copy. Writing and removing a journal bracket the erase and
 * program steps done elsewhere. adopt_interrupted_rewrite is the reading side: it scans the
 * working directory, keeps files whose name and size fit, parses each one and compares it word by
 * word with the areas just read. Because the name comes from the user area's serial number, a
 * board finds its own journal again.
 */
#include "user_sector_journal.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "board_records.h"
#include "user_sector_recovery.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSerialBytes = 32;

// Serial number text of the user area, reduced to letters and digits.
std::string serial_for_name(const UserSectorBuffers& areas) {
    // Stops at the first zero byte or after 32 bytes, and any byte that is not a letter or digit
    // becomes '-', so "AB 1/2" gives "AB-1-2" and the result can sit in a file name. An empty
    // result is named "unknown".
    std::string text;
    for (std::size_t i = 0; i < kSerialBytes; ++i) {
        const std::uint8_t byte = area_byte(areas.user.data(), std::uint32_t(kUaSerialNumber + i));
        if (byte == 0) break;
        text += std::isalnum(byte) ? char(byte) : '-';
    }
    return text.empty() ? "unknown" : text;
}

// Clears `reachable` when a word of `flash` cannot be programmed into the
// word of `journal` (a NOR write only clears bits); sets `differs` when a
// word differs.
template <std::size_t N>
void compare_area(const std::array<std::uint32_t, N>& flash, const std::array<std::uint32_t, N>& journal,
                  bool& reachable, bool& differs) {
    for (std::size_t i = 0; i < N; ++i) {
        // Each bit set in the journal word must still be set in the flash word. Flash 0xFFFF00FF
        // against journal 0x12340056 is reachable, but flash 0x00000000 against any non-zero
        // journal word is not.
        if ((flash[i] & journal[i]) != journal[i]) reachable = false;
        if (flash[i] != journal[i]) differs = true;
    }
}

bool unfinished_rewrite_of(const UserSectorBuffers& flash, const UserSectorBuffers& journal) {
    bool reachable = true;
    bool differs = false;
    compare_area(flash.user, journal.user, reachable, differs);
    compare_area(flash.vpd, journal.vpd, reachable, differs);
    compare_area(flash.reserved, journal.reserved, reachable, differs);
    // A flash equal to the journal needs no adoption, so a difference is required as well as
    // reachability.
    return reachable && differs;
}

bool is_journal(const fs::directory_entry& entry) {
    std::error_code error;
    // Any filesystem error rules the entry out, as do a size other than one whole sector and a
    // name that is only the suffix.
    if (!entry.is_regular_file(error) || entry.file_size(error) != kSectorSize || error) return false;
    const std::string name = entry.path().filename().string();
    const std::string suffix = kJournalSuffix;
    return name.rfind(kJournalPrefix, 0) == 0 && name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool load_journal(const fs::path& path, UserSectorBuffers& areas) {
    std::vector<std::uint8_t> image(kSectorSize);
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    if (file == nullptr) return false;
    // A file shorter than a sector fails here, before the image is parsed.
    const bool read = std::fread(image.data(), 1, image.size(), file) == image.size();
    std::fclose(file);
    return read && areas_from_user_sector_image(image, areas);
}

}  // namespace

std::string user_sector_journal_name(const UserSectorBuffers& areas) {
    return kJournalPrefix + serial_for_name(areas) + kJournalSuffix;
}

bool write_user_sector_journal(const UserSectorBuffers& areas, std::string& name) {
    // The name is stored before the write, so the caller has it even when writing fails.
    name = user_sector_journal_name(areas);
    if (write_whole_file(name, user_sector_image(areas))) return true;
    std::fprintf(stderr, "Cannot save sector 62 to %s before erasing it\n", name.c_str());
    // A partly written journal must not be taken for a whole one later.
    std::error_code ignored;
    if (fs::is_regular_file(name, ignored)) fs::remove(name, ignored);
    return false;
}

void remove_user_sector_journal(const std::string& name) {
    std::error_code ignored;
    fs::remove(name, ignored);
}

bool adopt_interrupted_rewrite(UserSectorBuffers& areas) {
    std::error_code error;
    // A directory that cannot be opened or read ends the search with false. The first journal, in
    // directory order, that loads and fits the flash is taken, and the rest are not looked at.
    for (fs::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
        if (!is_journal(*it)) continue;
        UserSectorBuffers journal;
        if (!load_journal(it->path(), journal) || !unfinished_rewrite_of(areas, journal)) continue;
        areas = journal;
        std::fprintf(stderr, "Sector 62 was left unfinished by an interrupted rewrite; its areas are taken from %s\n",
                     it->path().filename().string().c_str());
        return true;
    }
    return false;
}

}  // namespace cv
