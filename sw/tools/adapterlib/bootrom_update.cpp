#include "bootrom_update.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "board_records.h"
#include "boot_descriptor.h"
#include "digest_table.h"
#include "flash_erase.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "flash_progress.h"
#include "flash_protection.h"
#include "flash_read.h"
#include "md5_digest.h"
#include "request_channel.h"
#include "sector0_backup.h"
#include "user_sector_areas.h"
#include "user_sector_rewrite.h"

namespace cv {
namespace {

constexpr std::size_t kDigestChunkSize = 16 * 1024;
constexpr std::size_t kFirstPairRecord = 2;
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

std::int64_t size_of_file(const char* path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : std::int64_t(size);
}

// Writes the open file from `address` with the lock held; counts the bytes
// read in `bytes_read`.
std::int32_t write_file_words(std::FILE* file, std::uint32_t address, std::int64_t size, std::uint32_t& bytes_read) {
    std::uint32_t word = 0;
    for (std::uint32_t count = read_word_bytes(file, word); count != 0; count = read_word_bytes(file, word)) {
        bytes_read += count;
        if (write_flash_word(address, word) == -1) return kBootFlashWriteFailed;
        address += kFlashWordSize;
        report_percent(percent_of(bytes_read, size));
    }
    return 0;
}

// MD5 of the whole file read in chunks; false when it could not be made.
bool digest_file(const char* path, Md5Digest& digest) {
    File file(std::fopen(path, "rb"));
    if (!file) {
        std::fprintf(stderr, "Failed to open %s\n", path);
        return false;
    }
    std::unique_ptr<std::uint8_t[]> chunk(new (std::nothrow) std::uint8_t[kDigestChunkSize]);
    if (!chunk) {
        std::fprintf(stderr, "Cannot allocate memory for data\n");
        return false;
    }
    Md5Computation md5;
    for (std::size_t got = 0; (got = std::fread(chunk.get(), 1, kDigestChunkSize, file.get())) > 0;) md5.add(chunk.get(), got);
    const bool read_whole = std::ferror(file.get()) == 0;
    digest = md5.finish();
    // The crypto service reports its own failures and then yields zeros.
    return read_whole && digest != Md5Digest{};
}

std::int32_t copy_sector_words() {
    if (lock_flash() != 0) return kBootFlashReadFailed;
    for (std::uint32_t i = 0; i < kWordsPerSector; ++i) {
        std::uint32_t word = 0;
        if (read_flash_word(i * kFlashWordSize, word) != 0) {
            unlock_flash();
            return kBootFlashReadFailed;
        }
        if (write_flash_word(kBootCopyAddress + i * kFlashWordSize, word) == -1) {
            unlock_flash();
            return kBootFlashWriteFailed;
        }
        report_percent(percent_of(i, kWordsPerSector));
    }
    unlock_flash();
    finish_percent(percent_of(kWordsPerSector, kWordsPerSector));
    return 0;
}

bool has_name(const TokenRecord& record, const char* name) { return std::strcmp(record.name, name) == 0; }

std::int32_t invalid_format(const char* path) {
    std::fprintf(stderr, "invalid format: %s\n", path);
    return kBootDescriptorUnusable;
}

// One "addr" / "file" pair: the file must exist, be a regular file and end
// inside sector 0 before its last byte.
std::int32_t check_pair(const TokenRecord& address, const TokenRecord& file, const char* path) {
    if (!has_name(address, kTokenAddress) || !has_name(file, kTokenFile)) return invalid_format(path);
    struct stat status {};
    if (stat(file.value, &status) != 0) {
        std::fprintf(stderr, "%s:Failed to open %s\n", std::strerror(errno), file.value);
        std::fprintf(stderr, "No file(%s) found.\n", file.value);
        return kBootFileUnusable;
    }
    if (!S_ISREG(status.st_mode)) {
        std::fprintf(stderr, "No file(%s) found.\n", file.value);
        return kBootFileUnusable;
    }
    // A negative address would send the words outside sector 0.
    if (address.number < 0 || address.number + size_of_file(file.value) > kBootFileLimit) {
        std::fprintf(stderr, "Only flashing 1st sector is supported now.\n");
        return kBootFileUnusable;
    }
    return 0;
}

// Shape of the block and every file it names, before anything is written.
std::int32_t check_block(const DescriptorBlock& block, const char* path, BootRomVersion& version) {
    const auto& records = block.records;
    if (block.count % 2 != 0 || block.count < kMinimumBlockRecords || !has_name(records[0], kTokenBoardType) ||
        !has_name(records[1], kTokenVersion))
        return invalid_format(path);
    if (parse_bootrom_version(records[1].value, version) != 0) {
        std::fprintf(stderr, "Failed to get Bios version\n");
        return kVersionRefused;
    }
    for (std::size_t i = kFirstPairRecord; i < block.count; i += 2)
        if (std::int32_t rc = check_pair(records[i], records[i + 1], path)) return rc;
    return 0;
}

// Sector 0 goes back to its backup, or the operator is told that it could
// not; the flash is protected again. 1.
std::int32_t give_back_sector0(bool backed_up) {
    // A restore that fails leaves sector 0 as broken as no backup would.
    if (!backed_up || restore_sector0_backup() != 0) std::fprintf(stderr, "Flash may be corrupted.\n");
    reprotect_flash();
    return kBootFileNotWritten;
}

// Writes every file into the erased sector 0; on the first failure, the
// erase's included, sector 0 goes back to its backup.
std::int32_t write_files(const DescriptorBlock& block) {
    std::printf("Writing init section...\n");
    const bool backed_up = save_sector0_backup() == 0;
    // Files written over a sector that is not erased would be corrupted.
    if (erase_sector(0) != 0) {
        std::fprintf(stderr, "Sector 0 could not be erased; the boot ROM files are not written\n");
        return give_back_sector0(backed_up);
    }
    for (std::size_t i = kFirstPairRecord; i < block.count; i += 2) {
        const TokenRecord& file = block.records[i + 1];
        if (write_and_check_file(file.value, std::uint32_t(block.records[i].number)) != 0)
            return give_back_sector0(backed_up);
    }
    return 0;
}

// Sectors 62 and 63 are protected; a protected sector ignores erases and
// writes without the chip reporting it.
bool unprotect_for_update() {
    if (unprotect_flash() == 0) return true;
    std::fprintf(stderr, "Cannot remove the flash's write protection; the boot ROM is not updated\n");
    reprotect_flash();
    return false;
}

std::int32_t write_version_into(UserSectorBuffers& areas, std::uint32_t version_word) {
    areas.user[kUaBootRomVersion / kFlashWordSize] = version_word;
    return rewrite_user_sector(areas);
}

std::int32_t refresh_digests() {
    for (int sector : kRefreshedSectors)
        if (update_sector_digest(sector) != 0) return kBootFileUnusable;
    return 0;
}

}  // namespace

std::int32_t write_file_to_flash(const char* path, std::uint32_t address, std::uint32_t& bytes_written) {
    bytes_written = 0;
    File file(std::fopen(path, "rb"));
    if (!file) {
        std::fprintf(stderr, "Cannot open image file %s\n", path);
        return -1;
    }
    const std::int64_t size = size_of_file(path);
    std::uint32_t bytes_read = 0;
    std::int32_t result = 0;
    if (lock_flash() == 0) {
        result = write_file_words(file.get(), address, size, bytes_read);
        unlock_flash();
    }
    file.reset();
    finish_percent(percent_of(bytes_read, size));
    if (bytes_read == 0) return kNothingWritten;
    bytes_written = bytes_read;
    return result;
}

std::int32_t write_and_check_file(const char* path, std::uint32_t address) {
    std::uint32_t bytes = 0;
    if (std::int32_t rc = write_file_to_flash(path, address, bytes)) {
        std::fprintf(stderr, "Failed to write file %s to flash\n", path);
        return rc;
    }
    Md5Digest file_digest{};
    Md5Digest flash_digest{};
    const bool file_ok = digest_file(path, file_digest);
    const bool flash_ok = md5_flash(address, bytes, flash_digest) == 0;
    // A digest that could not be made proves nothing about the write.
    if (file_ok && flash_ok && file_digest == flash_digest) return 0;
    std::fprintf(stderr, "MD5 of %s and written flash didn't match.\n", path);
    return kBootDigestMismatch;
}

std::int32_t write_bootrom_version(std::uint32_t version_word) {
    UserSectorFlow flow;
    UserSectorBuffers areas;
    if (std::int32_t rc = read_user_sector_areas(areas)) return rc;
    if (std::int32_t rc = flow.begin(areas)) return rc;
    return write_version_into(areas, version_word);
}

std::int32_t copy_sector0_to_sector63() {
    // Words copied over a sector that is not erased would be corrupted.
    const std::int32_t result = erase_sector(kBootCopyAddress) == 0 ? copy_sector_words() : kBootFlashWriteFailed;
    if (result != 0) std::fprintf(stderr, "Failed to backup crbinit region\n");
    return result;
}

std::int32_t run_bootrom_update(const char* path) {
    std::uint32_t board_type = 0;
    if (rom_fast_read(kBoardTypeAddress, board_type) != 0) {
        std::fprintf(stderr, "Cannot get boardtype from flash\n");
        return kBootDescriptorUnusable;
    }
    DescriptorBlock block;
    if (read_descriptor(path, board_type, block) != 0) {
        std::fprintf(stderr, "Error in reading %s\n", path);
        return kBootDescriptorUnusable;
    }
    BootRomVersion version;
    if (std::int32_t rc = check_block(block, path, version)) return rc;

    // Everything sector 62 needs is settled before any flash changes: its
    // areas, an interrupted earlier rewrite, a journal the folder can take.
    UserSectorFlow flow;
    UserSectorBuffers areas;
    if (std::int32_t rc = read_user_sector_areas(areas)) return rc;
    if (std::int32_t rc = flow.begin(areas)) return rc;
    if (!unprotect_for_update()) return kBootFlashWriteFailed;
    if (std::int32_t rc = write_files(block)) return rc;
    if (std::int32_t rc = write_version_into(areas, version.word())) {
        reprotect_flash();
        return rc;
    }
    copy_sector0_to_sector63();
    const std::int32_t result = refresh_digests();
    reprotect_flash();
    return result;
}

}  // namespace cv
