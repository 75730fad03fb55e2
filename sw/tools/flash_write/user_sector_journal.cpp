/*
 * Turns a UserSectorJournal into a file of fixed layout and back again. The file holds a header,
 * the tied ports, the board information, the 64 KiB sector image, the recorded digest table and an
 * MD5 of all the bytes before it. Decoding accepts a bare sector image, version 2 or version 3,
 * and checks the magic, the version against the size, the port count and the checksum.
 * write_user_sector_journal gathers the tie and the basis, names the file after the serial number
 * and the lowest port's MAC, and writes it durably. The load, list, remove and
 * is_working_folder_journal calls all resolve names through the Session against its working
 * folder.
 */
#include "user_sector_journal.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "durable_file.h"
#include "little_endian.h"
#include "md5_digest.h"
#include "result_codes.h"
#include "session.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

constexpr char kMagic[8] = {'C', 'V', 'S', '6', '2', 'J', 'N', 'L'};
constexpr std::uint32_t kFormatVersion = 3;
constexpr std::uint32_t kOlderFormatVersion = 2;
constexpr std::size_t kVersionOffset = 8;
constexpr std::size_t kPortCountOffset = 12;
constexpr std::size_t kPortsOffset = 16;
constexpr std::size_t kPortEntrySize = 12;
// Each offset is the one before it plus that field's size. Changing any size moves every later
// field and kJournalSize, and files of the old size then fail the size checks.
constexpr std::size_t kBoardInfoOffset = kPortsOffset + kMaxTiedPorts * kPortEntrySize;  // 64
constexpr std::size_t kImageOffset = kBoardInfoOffset + kBoardInfoSize;                  // 372
constexpr std::size_t kTableOffset = kImageOffset + kSectorSize;                         // 65908
constexpr std::size_t kDigestOffset = kTableOffset + kDigestTableSize;                   // 66932
constexpr std::size_t kJournalSize = kDigestOffset + sizeof(Md5Digest);
// Version 2 ends with its checksum where version 3's basis begins.
constexpr std::size_t kOlderDigestOffset = kTableOffset;
// A version 2 file lacks the 1024-byte table, so it is kTableOffset plus the 16 checksum bytes.
constexpr std::size_t kOlderJournalSize = kOlderDigestOffset + sizeof(Md5Digest);

// The MD5 of the first `size` bytes, used both to write the checksum and to verify it.
Md5Digest digest_of(const std::uint8_t* bytes, std::size_t size) {
    Md5Computation md5;
    md5.add(bytes, size);
    return md5.finish();
}

std::string serial_for_name(const UserSectorBuffers& areas) {
    std::string text;
    // Stops at the first zero byte or after kSerialNumberSize bytes. Any byte that is not a letter
    // or digit becomes '-', so "AB 12" gives "AB-12". A serial number that yields no characters
    // names the file "unknown".
    for (std::size_t i = 0; i < kSerialNumberSize; ++i) {
        const std::uint8_t byte = area_byte(areas.user.data(), std::uint32_t(kUaSerialNumber + i));
        if (byte == 0) break;
        text += std::isalnum(byte) ? char(byte) : '-';
    }
    return text.empty() ? "unknown" : text;
}

std::string mac_for_name(const MacAddress& mac) {
    // Twelve hex digits plus the terminator fill exactly 13 chars.
    char text[13];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// The format of a file with the magic, a known version of its size, a
// sound port count and the right checksum; damaged otherwise.
JournalFormat format_of(const std::vector<std::uint8_t>& bytes) {
    // Checking the size first keeps the reads of the magic, the version and the port count inside
    // the buffer. The port-count bound keeps decoding inside the port block.
    if (bytes.size() < kOlderJournalSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
        get_u32(bytes.data(), kPortCountOffset) > kMaxTiedPorts)
        return JournalFormat::damaged;
    const std::uint32_t version = get_u32(bytes.data(), kVersionOffset);
    // The version and the size must agree, so a version 3 header on a file of version 2's size is
    // damaged, not older.
    const bool current = version == kFormatVersion && bytes.size() == kJournalSize;
    const bool older = version == kOlderFormatVersion && bytes.size() == kOlderJournalSize;
    if (!current && !older) return JournalFormat::damaged;
    const std::size_t digest_offset = current ? kDigestOffset : kOlderDigestOffset;
    // The checksum covers every byte before its own offset, including the header and, in version
    // 3, the table.
    const Md5Digest digest = digest_of(bytes.data(), digest_offset);
    if (!std::equal(digest.begin(), digest.end(), bytes.begin() + std::ptrdiff_t(digest_offset)))
        return JournalFormat::damaged;
    return current ? JournalFormat::tied : JournalFormat::older;
}

bool has_journal_name(const std::string& name) {
    const std::string suffix = kJournalSuffix;
    // rfind with position 0 only matches at the start, so this tests for the prefix; the name must
    // also end with the suffix and be longer than it.
    return name.rfind(kJournalPrefix, 0) == 0 && name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Writes the whole file, synced with its folder and read back before the
// sector is erased: in place over an existing journal of that name, so
// that no new disk space is needed, else as a new file (never over another
// file). A journal left part written goes (durable_file.h).
bool write_journal_file(Session& session, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    return write_durable_file(session.path_of(name).string(), bytes).ok();
}

// The folder the Session's files are named in, as a path to list.
fs::path working_folder(const Session& session) { return session.folder.empty() ? fs::path(".") : session.folder; }

}  // namespace

std::vector<std::uint8_t> encode_user_sector_journal(const UserSectorJournal& journal) {
    // The buffer starts zeroed, so unused port entries and the two padding bytes of each entry
    // stay zero.
    std::vector<std::uint8_t> bytes(kJournalSize, 0);
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    put_u32(bytes.data(), kVersionOffset, kFormatVersion);
    // At most kMaxTiedPorts ports are stored; any beyond that are not written.
    const std::size_t ports = std::min(journal.tie.ports.size(), kMaxTiedPorts);
    put_u32(bytes.data(), kPortCountOffset, std::uint32_t(ports));
    for (std::size_t i = 0; i < ports; ++i) {
        std::uint8_t* entry = &bytes[kPortsOffset + i * kPortEntrySize];
        put_u32(entry, 0, std::uint32_t(journal.tie.ports[i].port_number));
        // The MAC follows the 4-byte port number at offset 4 of the entry.
        std::copy(journal.tie.ports[i].mac.begin(), journal.tie.ports[i].mac.end(), entry + 4);
    }
    std::copy(journal.tie.board_info.begin(), journal.tie.board_info.end(), bytes.begin() + kBoardInfoOffset);
    const std::vector<std::uint8_t> image = user_sector_image(journal.areas);
    std::copy(image.begin(), image.end(), bytes.begin() + kImageOffset);
    for (std::size_t i = 0; i < kDigestTableWords; ++i)
        put_u32(bytes.data(), kTableOffset + i * kFlashWordSize, journal.basis.table_on_flash[i]);
    // The checksum is computed last, over every byte already written before kDigestOffset.
    const Md5Digest digest = digest_of(bytes.data(), kDigestOffset);
    std::copy(digest.begin(), digest.end(), bytes.begin() + kDigestOffset);
    return bytes;
}

JournalFormat decode_user_sector_journal(const std::vector<std::uint8_t>& bytes, UserSectorJournal& journal) {
    journal = UserSectorJournal{};
    // A file of exactly kSectorSize bytes is tried as a bare image before any journal checks,
    // since neither journal size equals it.
    if (bytes.size() == kSectorSize && areas_from_user_sector_image(bytes, journal.areas))
        return JournalFormat::untied;
    const JournalFormat format = format_of(bytes);
    if (format == JournalFormat::damaged) return format;
    // format_of has already bounded this count by kMaxTiedPorts, so every entry read lies inside
    // the port block.
    const std::uint32_t ports = get_u32(bytes.data(), kPortCountOffset);
    for (std::uint32_t i = 0; i < ports; ++i) {
        const std::uint8_t* entry = &bytes[kPortsOffset + i * kPortEntrySize];
        TiedPort port;
        port.port_number = std::int32_t(get_u32(entry, 0));
        std::copy(entry + 4, entry + 4 + port.mac.size(), port.mac.begin());
        journal.tie.ports.push_back(port);
    }
    std::copy_n(bytes.begin() + kBoardInfoOffset, kBoardInfoSize, journal.tie.board_info.begin());
    // An older file has no table, so the basis keeps the zeros from the reset above.
    if (format == JournalFormat::tied)
        for (std::size_t i = 0; i < kDigestTableWords; ++i)
            journal.basis.table_on_flash[i] = get_u32(bytes.data(), kTableOffset + i * kFlashWordSize);
    // In both versions the image sits between kImageOffset and kTableOffset, because version 2
    // ends its image where version 3's table begins.
    const std::vector<std::uint8_t> image(bytes.begin() + kImageOffset, bytes.begin() + kTableOffset);
    return areas_from_user_sector_image(image, journal.areas) ? format : JournalFormat::damaged;
}

std::string format_refusal(JournalFormat format) {
    switch (format) {
        case JournalFormat::untied: return "it is a bare copy of the sector that does not say which board it is for";
        case JournalFormat::older:
            return "it is of the older format 2, which does not record the firmware it was written for and may "
                   "name another board's port";
        case JournalFormat::tied:
        case JournalFormat::damaged: break;
    }
    // Both tied and damaged give an empty clause here.
    return "";
}

std::string user_sector_journal_name(Session& session, const UserSectorJournal& journal) {
    const std::vector<TiedPort>& ports = journal.tie.ports;
    // Port numbers compare as unsigned, so a negative number sorts after every non-negative one:
    // ports -1 and 3 pick 3.
    const auto lowest = std::min_element(ports.begin(), ports.end(), [](const TiedPort& a, const TiedPort& b) {
        return std::uint32_t(a.port_number) < std::uint32_t(b.port_number);
    });
    // With no tied port, the current device number takes the MAC's place.
    const std::string board = lowest != ports.end() ? mac_for_name(lowest->mac)
                                                    : "device" + std::to_string(current_device_number(session));
    return kJournalPrefix + serial_for_name(journal.areas) + "_" + board + kJournalSuffix;
}

std::int32_t write_user_sector_journal(Session& session, const UserSectorBuffers& areas, std::string& name) {
    UserSectorJournal journal;
    journal.areas = areas;
    // The tie is read before the basis; either failure returns its code before any file is
    // written.
    if (std::int32_t rc = read_board_tie(session, &areas, journal.tie)) return rc;
    if (std::int32_t rc = read_flash_basis(session, journal.basis)) return rc;
    // The name depends only on the serial number and the tie, so a later journal for the same
    // board gets the same name and is written over the earlier one in place.
    name = user_sector_journal_name(session, journal);
    if (write_journal_file(session, name, encode_user_sector_journal(journal))) return 0;
    std::fprintf(session.err, "Cannot save sector 62 to %s in %s before erasing it\n", name.c_str(),
                 working_directory_text(session).c_str());
    return result::kFileError;
}

JournalFormat load_user_sector_journal(Session& session, const std::string& path, UserSectorJournal& journal) {
    std::error_code error;
    const fs::path file_path = session.path_of(path);
    const std::uintmax_t size = fs::file_size(file_path, error);
    // A failed stat, or a size other than the three known ones, is damaged before any byte is
    // read.
    if (error || (size != kJournalSize && size != kOlderJournalSize && size != kSectorSize))
        return JournalFormat::damaged;
    std::vector<std::uint8_t> bytes(size);
    std::FILE* file = std::fopen(file_path.string().c_str(), "rb");
    if (file == nullptr) return JournalFormat::damaged;
    // A short read also counts as damaged.
    const bool read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    return read ? decode_user_sector_journal(bytes, journal) : JournalFormat::damaged;
}

void remove_user_sector_journal(Session& session, const std::string& name) {
    // Errors are ignored, including the file already being gone.
    std::error_code ignored;
    fs::remove(session.path_of(name), ignored);
}

bool is_working_folder_journal(Session& session, const std::string& path) {
    const fs::path name(path);
    if (!has_journal_name(name.filename().string())) return false;
    // The parent folder of the resolved path; an empty parent is compared as "." below.
    const fs::path folder = session.path_of(name).parent_path();
    std::error_code error;
    // equivalent compares the actual folders, so two spellings of the same folder match; any error
    // gives false.
    return fs::equivalent(folder.empty() ? fs::path(".") : folder, working_folder(session), error) && !error;
}

std::vector<std::string> list_user_sector_journals(Session& session) {
    std::vector<std::string> names;
    std::error_code error;
    // The listing stops at the first iteration error and keeps the names found so far.
    for (fs::directory_iterator it(working_folder(session), error), end; !error && it != end; it.increment(error)) {
        std::error_code type_error;
        const std::string name = it->path().filename().string();
        // A failed type check counts as not a regular file, so the name is skipped.
        if (has_journal_name(name) && it->is_regular_file(type_error)) names.push_back(name);
    }
    // Directory order is unspecified, so sorting gives a stable name order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string working_directory_text(Session& session) {
    std::error_code error;
    // An absolute path names the full folder in messages; on any error, the generic phrase is used
    // instead.
    const fs::path directory = session.folder.empty() ? fs::current_path(error) : fs::absolute(session.folder, error);
    return error ? std::string("the working directory") : directory.string();
}

}  // namespace cv
