#include "bootrom_update.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "board_records.h"
#include "boot_descriptor.h"
#include "digest_rewrite.h"
#include "digest_table.h"
#include "flash_erase.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "flash_progress.h"
#include "flash_read.h"
#include "flash_verify.h"
#include "flash_word_write.h"
#include "maintenance_bracket.h"
#include "md5_digest.h"
#include "request_channel.h"
#include "result_codes.h"
#include "sector0_backup.h"
#include "user_sector_areas.h"
#include "user_sector_rewrite.h"
#include "session.h"

namespace cv {
namespace {

constexpr std::size_t kDigestChunkSize = 16 * 1024;
constexpr std::size_t kMinimumBlockRecords = 4;
// Sectors whose digests the update refreshes, in this order: sector 62
// last, since it holds the table.
constexpr std::array<int, 3> kRefreshedSectors = {0, kBootCopySector, kUserSector};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Up to four bytes of the file as a little-endian word (missing bytes
// zero); the number of bytes read.
std::uint32_t read_word_bytes(std::FILE* file, std::uint32_t& word) {
    word = 0;
    std::uint32_t count = 0;
    for (; count < kFlashWordSize; ++count) {
        const int c = std::fgetc(file);
        if (c == EOF) break;
        word |= std::uint32_t(c) << (8 * count);
    }
    return count;
}

std::int64_t size_of_file(const Session& session, const char* path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(session.path_of(path), error);
    return error ? 0 : std::int64_t(size);
}

// Writes the open file from `address` with the lock held; counts the bytes
// read in `bytes_read`.
std::int32_t write_file_words(Session& session, std::FILE* file, std::uint32_t address, std::int64_t size,
                              std::uint32_t& bytes_read) {
    std::uint32_t word = 0;
    for (std::uint32_t count = read_word_bytes(file, word); count != 0; count = read_word_bytes(file, word)) {
        bytes_read += count;
        if (write_flash_word(session, address, word) == result::kFailed) return result::kFlashWriteFailed;
        address += kFlashWordSize;
        report_percent(session, percent_of(bytes_read, size));
    }
    return 0;
}

// MD5 of the whole file read in chunks; false when it could not be made.
bool digest_file(Session& session, const char* path, Md5Digest& digest) {
    File file(std::fopen(session.path_of(path).string().c_str(), "rb"));
    if (!file) {
        std::fprintf(session.err, "Failed to open %s\n", path);
        return false;
    }
    std::unique_ptr<std::uint8_t[]> chunk(new (std::nothrow) std::uint8_t[kDigestChunkSize]);
    if (!chunk) {
        std::fprintf(session.err, "Cannot allocate memory for data\n");
        return false;
    }
    Md5Computation md5(Md5ContextApi::wide, session.out);
    for (std::size_t got = 0; (got = std::fread(chunk.get(), 1, kDigestChunkSize, file.get())) > 0;) md5.add(chunk.get(), got);
    const bool read_whole = std::ferror(file.get()) == 0;
    digest = md5.finish();
    // The crypto service reports its own failures and then yields zeros.
    return read_whole && digest != Md5Digest{};
}

std::int32_t copy_sector_words(Session& session) {
    FlashLockHold lock(session);
    if (!lock.held()) return result::kFlashReadFailed;
    for (std::uint32_t i = 0; i < kWordsPerSector; ++i) {
        std::uint32_t word = 0;
        if (read_flash_word(session, i * kFlashWordSize, word) != 0) return result::kFlashReadFailed;
        if (write_flash_word(session, kBootCopyAddress + i * kFlashWordSize, word) == result::kFailed)
            return result::kFlashWriteFailed;
        report_percent(session, percent_of(i, kWordsPerSector));
    }
    lock.release();
    finish_percent(session, percent_of(kWordsPerSector, kWordsPerSector));
    return 0;
}

bool has_name(const TokenRecord& record, const char* name) { return std::strcmp(record.name, name) == 0; }

std::int32_t invalid_format(Session& session, const char* path) {
    std::fprintf(session.err, "invalid format: %s\n", path);
    return result::kUnusable;
}

// One "addr" / "file" pair: the file must exist, be a regular file and end
// inside sector 0 before its last byte.
std::int32_t check_pair(Session& session, const TokenRecord& address, const TokenRecord& file, const char* path) {
    if (!has_name(address, kTokenAddress) || !has_name(file, kTokenFile)) return invalid_format(session, path);
    struct stat status {};
    if (stat(session.path_of(file.value).string().c_str(), &status) != 0) {
        std::fprintf(session.err, "%s:Failed to open %s\n", std::strerror(errno), file.value);
        std::fprintf(session.err, "No file(%s) found.\n", file.value);
        return result::kFileError;
    }
    if (!S_ISREG(status.st_mode)) {
        std::fprintf(session.err, "No file(%s) found.\n", file.value);
        return result::kFileError;
    }
    if (!boot_file_fits(address.number, size_of_file(session, file.value))) {
        std::fprintf(session.err, "Only flashing 1st sector is supported now.\n");
        return result::kFileError;
    }
    return 0;
}

// Shape of the block and every file it names, before anything is written.
std::int32_t check_block(Session& session, const DescriptorBlock& block, const char* path, BootRomVersion& version) {
    const auto& records = block.records;
    if (block.count % 2 != 0 || block.count < kMinimumBlockRecords || !has_name(records[0], kTokenBoardType) ||
        !has_name(records[1], kTokenVersion))
        return invalid_format(session, path);
    if (parse_bootrom_version(session, records[1].value, version) != 0) {
        std::fprintf(session.err, "Failed to get Bios version\n");
        return result::kVersionRefused;
    }
    for (std::size_t i = kFirstPairRecord; i < block.count; i += 2)
        if (std::int32_t rc = check_pair(session, records[i], records[i + 1], path)) return rc;
    return 0;
}

// Sector 0 goes back to its backup, or the operator is told that it could
// not. 1.
std::int32_t give_back_sector0(Session& session, bool backed_up, const std::string& saved) {
    // A restore that fails leaves sector 0 as broken as no backup would.
    if (!backed_up || restore_sector0_backup(session, &saved) != 0)
        std::fprintf(session.err, "Flash may be corrupted.\n");
    return result::kBootFileNotWritten;
}

// Writes every file into the erased sector 0; on the first failure, the
// erase's included, sector 0 goes back to its backup.
std::int32_t write_files(Session& session, const DescriptorBlock& block) {
    std::fprintf(session.out, "Writing init section...\n");
    std::string saved;
    const bool backed_up = save_sector0_backup(session, &saved) == 0;
    // Files written over a sector that is not erased would be corrupted.
    if (erase_sector(session, 0) != 0) {
        std::fprintf(session.err, "Sector 0 could not be erased; the boot ROM files are not written\n");
        return give_back_sector0(session, backed_up, saved);
    }
    for (std::size_t i = kFirstPairRecord; i < block.count; i += 2) {
        const TokenRecord& file = block.records[i + 1];
        if (write_and_check_file(session, file.value, std::uint32_t(block.records[i].number)) != 0)
            return give_back_sector0(session, backed_up, saved);
    }
    return 0;
}

std::int32_t write_version_into(Session& session, UserSectorBuffers& areas, std::uint32_t version_word) {
    areas.user[kUaBootRomVersion / kFlashWordSize] = version_word;
    return rewrite_user_sector(session, areas);
}

std::int32_t refresh_digests(Session& session) {
    for (int sector : kRefreshedSectors)
        if (update_sector_digest(session, sector) != 0) return result::kBootDigestsNotRefreshed;
    return result::kOk;
}

// True when the flash from `address` holds the file's bytes.
bool file_on_flash(Session& session, const char* path, std::uint32_t address) {
    Md5Digest file_digest{};
    Md5Digest flash_digest{};
    return digest_file(session, path, file_digest) &&
           md5_flash(session, address, std::uint32_t(size_of_file(session, path)), flash_digest) == 0 &&
           file_digest == flash_digest;
}

bool sector63_holds_sector0(Session& session) {
    std::vector<std::uint32_t> boot(kWordsPerSector);
    std::vector<std::uint32_t> copy(kWordsPerSector);
    return read_flash(session, 0, kWordsPerSector, boot.data()) == 0 &&
           read_flash(session, kBootCopyAddress, kWordsPerSector, copy.data()) == 0 && boot == copy;
}

// Sector 62 as written, but for the digest slots the refresh changed.
bool user_sector_holds_version(Session& session, UserSectorBuffers written) {
    UserSectorBuffers on_flash;
    if (read_user_sector_areas(session, on_flash) != 0) return false;
    for (int sector : kRefreshedSectors) {
        const std::uint32_t first = (digest_slot_address(sector) - kUserAreaAddress) / kFlashWordSize;
        for (std::uint32_t i = 0; i < kDigestSlotSize / kFlashWordSize; ++i)
            written.user[first + i] = on_flash.user[first + i];
    }
    return on_flash == written;
}

// The end of the update: sector 0 holds the files, sector 63 its copy,
// sector 62 what was written, and the three match their digests. 0; 14 when
// something does not read back as written; 13 for a digest.
std::int32_t check_written_bootrom(Session& session, const DescriptorBlock& block, const UserSectorBuffers& written) {
    for (std::size_t i = kFirstPairRecord; i < block.count; i += 2) {
        const char* path = block.records[i + 1].value;
        if (file_on_flash(session, path, std::uint32_t(block.records[i].number))) continue;
        std::fprintf(session.err, "Sector 0 does not hold %s after the update\n", path);
        return result::kFlashWriteFailed;
    }
    if (!sector63_holds_sector0(session)) {
        std::fprintf(session.err, "Sector 63 does not hold the copy of sector 0\n");
        return result::kFlashWriteFailed;
    }
    if (!user_sector_holds_version(session, written)) {
        std::fprintf(session.err, "Sector 62 does not read back as written\n");
        return result::kFlashWriteFailed;
    }
    for (int sector : kRefreshedSectors)
        if (verify_sector(session, sector) != 0) return result::kDigestMismatch;
    return result::kOk;
}

}  // namespace

std::int32_t write_file_to_flash(Session& session, const char* path, std::uint32_t address,
                                 std::uint32_t& bytes_written) {
    bytes_written = 0;
    File file(std::fopen(session.path_of(path).string().c_str(), "rb"));
    if (!file) {
        std::fprintf(session.err, "Cannot open image file %s\n", path);
        return result::kFailed;
    }
    const std::int64_t size = size_of_file(session, path);
    std::uint32_t bytes_read = 0;
    // Without the lock nothing is read or written, which is result 11.
    std::int32_t written = 0;
    if (FlashLockHold lock(session); lock.held())
        written = write_file_words(session, file.get(), address, size, bytes_read);
    file.reset();
    finish_percent(session, percent_of(bytes_read, size));
    if (bytes_read == 0) return result::kNothingWritten;
    bytes_written = bytes_read;
    return written;
}

std::int32_t write_and_check_file(Session& session, const char* path, std::uint32_t address) {
    std::uint32_t bytes = 0;
    if (std::int32_t rc = write_file_to_flash(session, path, address, bytes)) {
        std::fprintf(session.err, "Failed to write file %s to flash\n", path);
        return rc;
    }
    Md5Digest file_digest{};
    Md5Digest flash_digest{};
    const bool file_ok = digest_file(session, path, file_digest);
    const bool flash_ok = md5_flash(session, address, bytes, flash_digest) == 0;
    // A digest that could not be made proves nothing about the write.
    if (file_ok && flash_ok && file_digest == flash_digest) return 0;
    std::fprintf(session.err, "MD5 of %s and written flash didn't match.\n", path);
    return result::kDigestMismatch;
}

std::int32_t write_bootrom_version(Session& session, std::uint32_t version_word) {
    UserSectorFlow flow(session);
    UserSectorBuffers areas;
    if (std::int32_t rc = read_user_sector_areas(session, areas)) return rc;
    if (std::int32_t rc = flow.begin(areas)) return rc;
    return write_version_into(session, areas, version_word);
}

std::int32_t copy_sector0_to_sector63(Session& session) {
    // Words copied over a sector that is not erased would be corrupted.
    const std::int32_t outcome =
        erase_sector(session, kBootCopyAddress) == 0 ? copy_sector_words(session) : result::kFlashWriteFailed;
    if (outcome != 0) std::fprintf(session.err, "Failed to backup crbinit region\n");
    return outcome;
}

std::int32_t run_bootrom_update(Session& session, const char* path) {
    begin_progress_step(session, "Checking descriptor");
    std::uint32_t board_type = 0;
    if (rom_fast_read(session, kBoardTypeAddress, board_type) != 0) {
        std::fprintf(session.err, "Cannot get boardtype from flash\n");
        return result::kUnusable;
    }
    DescriptorBlock block;
    if (read_descriptor(session, path, board_type, block) != 0) {
        std::fprintf(session.err, "Error in reading %s\n", path);
        return result::kUnusable;
    }
    BootRomVersion version;
    if (std::int32_t rc = check_block(session, block, path, version)) return rc;

    // Everything sector 62 needs is settled before any flash changes: its
    // areas, an interrupted earlier rewrite, a journal the folder can take.
    UserSectorFlow flow(session);
    UserSectorBuffers areas;
    if (std::int32_t rc = read_user_sector_areas(session, areas)) return rc;
    if (std::int32_t rc = flow.begin(areas)) return rc;
    // Sectors 62 and 63 are protected; a protected sector ignores erases
    // and writes without the chip reporting it.
    MaintenanceBracket bracket(session);
    if (bracket.unprotect("; the boot ROM is not updated") != 0) return result::kProtectionStayedOn;
    begin_progress_step(session, "Writing boot ROM files");
    if (std::int32_t rc = write_files(session, block)) return rc;
    begin_progress_step(session, "Writing boot ROM version");
    if (std::int32_t rc = write_version_into(session, areas, version.word())) return rc;
    // The copy in sector 63 is a spare: a failed one is reported by the
    // copy itself and does not undo the update, but the update does not
    // report success unless the check at its end finds the copy.
    begin_progress_step(session, "Copying sector 0 to sector 63");
    static_cast<void>(copy_sector0_to_sector63(session));
    begin_progress_step(session, "Calculating MD5");
    if (std::int32_t rc = refresh_digests(session)) return rc;
    begin_progress_step(session, "Verifying boot ROM");
    return check_written_bootrom(session, block, areas);
}

}  // namespace cv
