/*
 * Builds the files of the shared-folder setup, writes them into a directory, and later checks that
 * they are still there byte for byte. It also makes a working directory that cannot take a file.
 * The other board's files come from its sector areas as read through the session. The target
 * board's leftovers come from its areas with port 0's slot overwritten by an older address, so
 * their content is older than the board's.
 */
#include "work_folder.h"

#include <fstream>
#include <iterator>

#include "adapter_selection.h"
#include "user_sector_areas.h"
#include "user_sector_journal.h"
#include "user_sector_tie.h"
#include "session.h"

namespace cv::reliability {
namespace {

namespace fs = std::filesystem;

// An address the board's port 0 had before: in its slot in the old
// content, and in the tie of the old journal.
constexpr std::uint8_t kOlderMac[6] = {0x00, 0x0C, 0xD7, 0x00, 0x0F, 0xF1};
constexpr std::uint32_t kMacSlot0Offset = 0x418;
constexpr std::uint32_t kSerialOffset = 0x81C;
constexpr std::uint32_t kSerialBytes = 32;

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binds the session to the device before reading. A failure at either step gives empty buffers,
// and later steps use them as they are.
UserSectorBuffers areas_of(Session& session, int device) {
    UserSectorBuffers areas;
    if (bind_adapter(session, device) != 0 || read_user_sector_areas(session, areas) != 0) return {};
    return areas;
}

// The serial stops at the first 0 or 0xFF byte, or after 32 bytes: the bytes 'A', 'B', 0 give
// "AB".
std::string serial_of(const UserSectorBuffers& areas) {
    std::string serial;
    for (std::uint32_t i = 0; i < kSerialBytes; ++i) {
        const std::uint8_t byte = area_byte(areas.user.data(), kSerialOffset + i);
        if (byte == 0 || byte == 0xFF) break;
        serial += char(byte);
    }
    return serial;
}

// The name journals had before they were tied to a board.
FolderFile bare_copy(const UserSectorBuffers& areas) {
    return {std::string(kJournalPrefix) + serial_of(areas) + kJournalSuffix, user_sector_image(areas)};
}

// The board's journal as the suite writes it.
FolderFile tied_journal(Session& session, const UserSectorBuffers& areas) {
    // The journal is written to the current directory under the name the writer picks, read back,
    // then removed, so that directory must take files. A failed write gives an empty name and no
    // bytes.
    std::string name;
    if (write_user_sector_journal(session, areas, name) != 0) return {};
    FolderFile file{name, read_bytes(name)};
    fs::remove(name);
    return file;
}

UserSectorBuffers with_older_mac(UserSectorBuffers areas) {
    for (std::uint32_t i = 0; i < sizeof kOlderMac; ++i) set_area_byte(areas.user.data(), kMacSlot0Offset + i, kOlderMac[i]);
    return areas;
}

// A journal the board's own flow wrote while the driver reported the
// older address for port 0.
FolderFile journal_tied_to_older_mac(Session& session, const UserSectorBuffers& older) {
    // The tie is read for the older areas, then its first port's address is replaced, so both the
    // name and the content follow the older address. A tie with no ports gives an empty file.
    UserSectorJournal journal;
    journal.areas = older;
    if (read_board_tie(session, &older, journal.tie) != 0 || journal.tie.ports.empty()) return {};
    std::copy(std::begin(kOlderMac), std::end(kOlderMac), journal.tie.ports.front().mac.begin());
    return {user_sector_journal_name(session, journal), encode_user_sector_journal(journal)};
}

}  // namespace

SharedFolderFiles make_shared_folder_files(Session& session, int target_device, int other_device) {
    SharedFolderFiles files;
    const UserSectorBuffers other = areas_of(session, other_device);
    files.other_boards = {tied_journal(session, other), bare_copy(other)};
    const UserSectorBuffers older = with_older_mac(areas_of(session, target_device));
    files.leftovers = {bare_copy(older), journal_tied_to_older_mac(session, older)};
    return files;
}

void place_files(const std::vector<FolderFile>& files, const fs::path& directory) {
    for (const FolderFile& file : files) {
        // Each file is written fresh under its name, and any file of that name is replaced.
        std::ofstream out(directory / file.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
    }
}

std::string missing_or_changed(const std::vector<FolderFile>& files, const fs::path& directory) {
    std::string names;
    for (const FolderFile& file : files) {
        // A missing file reads as no bytes, so it is listed unless the expected content is empty
        // too.
        if (read_bytes(directory / file.name) == file.bytes) continue;
        if (!names.empty()) names += ", ";
        names += file.name;
    }
    return names;
}

// fs::remove fails on a directory that is not empty, so a file already in it makes this return
// false. The process stays in the removed directory as its current directory.
bool enter_removed_directory(const fs::path& directory) {
    fs::create_directories(directory);
    fs::current_path(directory);
    std::error_code error;
    return fs::remove(directory, error) && !error;
}

}  // namespace cv::reliability
