#include "flash_backup.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "backup_identity.h"
#include "backup_name.h"
#include "board_records.h"
#include "digest_table.h"
#include "durable_file.h"
#include "firmware_write.h"
#include "flash_erase.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "flash_progress.h"
#include "flash_read.h"
#include "flash_verify.h"
#include "little_endian.h"
#include "maintenance_bracket.h"
#include "md5_digest.h"
#include "request_channel.h"
#include "result_codes.h"
#include "rom_image.h"
#include "session.h"

namespace cv {
namespace {

constexpr std::uint32_t kErasedWord = 0xFFFFFFFF;
constexpr std::uint8_t kErasedByte = 0xFF;

std::uint32_t load_word(const std::uint8_t* bytes) { return get_u32(bytes, 0); }

void store_word(std::uint8_t* bytes, std::uint32_t word) { put_u32(bytes, 0, word); }

// Reads the flash sector after sector into `bytes` (4 MiB). 0, or the
// read's code.
std::int32_t read_sectors(Session& session, std::uint8_t* bytes, std::uint32_t* words, int& sectors_done) {
    for (int sector = 0; sector < kSectorCount; ++sector) {
        std::fill_n(words, kWordsPerSector, 0u);
        const std::int32_t read = read_flash(session, sector_base(sector), kWordsPerSector, words);
        if (read != 0) return read;
        std::uint8_t* sector_bytes = bytes + sector_base(sector);
        for (std::uint32_t i = 0; i < kWordsPerSector; ++i) store_word(sector_bytes + 4 * i, words[i]);
        sectors_done = sector + 1;
        report_percent(session, percent_of(sector, kSectorCount));
    }
    return result::kOk;
}

// Reads the flash once into memory and commits that copy to `file`, which
// is synced with its folder and read back against it. A failure removes
// the file. 0, the read's code, 16 or 20.
std::int32_t back_up_into(Session& session, NewDurableFile& file, const std::string& name) {
    std::unique_ptr<std::uint32_t[]> words(new (std::nothrow) std::uint32_t[kWordsPerSector]);
    const std::unique_ptr<std::uint8_t[]> bytes = allocate_image();
    if (!words || !bytes) {
        std::fprintf(session.err, "Failed to allocate memory for backup\n");
        return result::kOutOfMemory;
    }
    int sectors_done = 0;
    const std::int32_t read = read_sectors(session, bytes.get(), words.get(), sectors_done);
    finish_percent(session, percent_of(sectors_done, kSectorCount));
    if (read != 0) return read;
    const DurableResult committed = file.commit({bytes.get(), kImageSize});
    if (committed.ok()) return result::kOk;
    std::fprintf(session.err, "Failed to write to file %s for backup\n%s", name.c_str(),
                 committed.reason_line().c_str());
    return result::kFileError;
}

std::int32_t report_unusable_name(Session& session, const std::string& name, const DurableResult& created) {
    std::fprintf(session.err, "Failed to use %s for flash backup\n%s", name.c_str(), created.reason_line().c_str());
    return result::kFileError;
}

bool all_erased(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == kErasedByte; });
}

void print_versions(Session& session, const UserAreaRecord& user_area, const std::uint8_t* image) {
    const Version board = decode_version(record_u32(user_area, kUaFirmwareVersion));
    const Version backup = decode_version(load_word(image + kImageVersionOffset));
    std::fprintf(session.out, "Firmware version From Board: %d.%d.%d\n", int(board.major), int(board.minor),
                 int(board.sub));
    std::fprintf(session.out, "Firmware version From Backup-file: %d.%d.%d\n", int(backup.major), int(backup.minor),
                 int(backup.sub));
    std::fprintf(session.out,
                 "\tWARNING: This is a very sensitive operation.\n\tDo not interrupt until operation is complete.\n");
}

// True when `board` reads as a write of `backup` cut short (an update or
// restore that lost power while writing it, a rewrite of sector 62 cut
// right after its erase): every word erased or already the backup's, and
// at least one erased.
bool unfinished_write_of(std::span<const std::uint8_t> board, std::span<const std::uint8_t> backup) {
    bool erased_word = false;
    for (std::size_t offset = 0; offset < board.size(); offset += kFlashWordSize) {
        const std::uint32_t word = load_word(&board[offset]);
        if (word == kErasedWord)
            erased_word = true;
        else if (word != load_word(&backup[offset]))
            return false;
    }
    return erased_word;
}

// The board's reserved area is kept as it reads, erased words and all, as
// long as it holds data of its own. Only when it is wholly erased, or reads
// as a write of the backup's own area cut short, is the backup's taken
// instead: that puts back what was lost, and mixes nothing.
void take_lost_reserved_area(Session& session, std::uint8_t* image,
                             const std::array<std::uint8_t, kReservedSize>& backup) {
    const std::span<const std::uint8_t> board(image + kReservedAddress, kReservedSize);
    if (all_erased(backup) || !unfinished_write_of(board, backup)) return;
    std::memcpy(image + kReservedAddress, backup.data(), kReservedSize);
    std::fprintf(session.err, "WARNING: Erased words of the board's reserved area are taken from the backup file.\n");
}

// The flash read back sector by sector against the image just written: a
// write the chip ignored (busy, protected) reports success to the driver.
std::int32_t check_written_image(Session& session, const std::uint8_t* image) {
    std::unique_ptr<std::uint32_t[]> words(new (std::nothrow) std::uint32_t[kWordsPerSector]);
    if (!words) return result::kOutOfMemory;
    for (int sector = 0; sector < kSectorCount; ++sector) {
        const std::uint32_t base = sector_base(sector);
        if (read_flash(session, base, kWordsPerSector, words.get()) != 0) return result::kFlashReadFailed;
        for (std::uint32_t i = 0; i < kWordsPerSector; ++i) {
            const std::uint32_t address = base + i * kFlashWordSize;
            if (words[i] == load_word(image + address)) continue;
            std::fprintf(session.err, "Flash does not hold the backup after the restore (first difference at 0x%06X)\n",
                         unsigned(address));
            return result::kFlashWriteFailed;
        }
    }
    return result::kOk;
}

// Writes the backup image into the erased flash, reads it back, checks the
// digest of every sector as `verify` does, and says how the firmware takes
// effect.
std::int32_t write_backup_image(Session& session, const std::uint8_t* image) {
    std::fprintf(session.out, "Restoring flash...\n");
    begin_progress_step(session, "Restoring flash");
    std::int32_t written = write_image_to_flash(session, image);
    begin_progress_step(session, "Verifying flash");
    if (written == 0) written = check_written_image(session, image);
    if (written != 0) {
        std::fprintf(session.err, "Failed to recover flash!!\n");
        return written;
    }
    // The flash holds the image word for word: its digests are the flash's.
    if (verify_image_digests(session, image) != 0) {
        std::fprintf(session.err, "MD5 of flash didn't match.\n");
        return result::kDigestMismatch;
    }
    std::uint32_t board_type = 0;
    if (read_board_type(session, board_type) != 0) {
        std::fprintf(session.err, "Cannot get boardtype from flash\n");
        return result::kBoardTypeUnreadable;
    }
    if (board_port_count(board_type) == 1)
        std::fprintf(session.out, "Reload driver for firmware to take effect\n");
    else
        std::fprintf(session.out, "Reboot system for firmware to take effect\n");
    return result::kOk;
}

// True when `image`'s sector 62 matches the digest it stores for itself.
bool user_sector_sealed(const std::uint8_t* image) {
    Md5Digest digest{};
    static_cast<void>(md5_image_sector(image, kUserSectorAddress, digest));  // always 0
    std::uint8_t slot[kDigestSlotSize];
    store_digest_slot(slot, digest);
    return std::memcmp(slot, image + digest_slot_address(kUserSector), kDigestSlotSize) == 0;
}

// Sector 62 carries the reserved area, so keeping the board's changes the
// sector's digest: a backup whose sector 62 matched its digest gets the
// digest of the sector as it will be written. One that did not keeps its
// own, and the check after the write reports it.
void reseal_user_sector(std::uint8_t* image) {
    Md5Digest digest{};
    static_cast<void>(md5_image_sector(image, kUserSectorAddress, digest));  // always 0
    store_digest_slot(image + digest_slot_address(kUserSector), digest);
}

// A chip still busy with an earlier erase (one that did not complete, and
// no power cycle since) takes no erase or status write: wait for it once
// more, else say what to do.
bool chip_ready(Session& session, const std::string& name) {
    if (!flash_still_busy(session)) return true;
    std::fprintf(session.err, "The flash chip is busy: an erase has not completed\n");
    if (wait_until_flash_ready(session) == 0) return true;
    std::fprintf(session.err, "Power-cycle the board, then restore %s\n", name.c_str());
    return false;
}

// Erases the whole flash for the restore; an erase that the chip took but
// did not complete within the wait is waited for once more, and counts
// once the chip is ready (the read-back after the write finds any word it
// left). 0 or -1.
std::int32_t erase_for_restore(Session& session, MaintenanceBracket& bracket, const std::string& name) {
    // A chip still protected ignores the bulk erase without saying so.
    if (bracket.unprotect() != 0) return result::kFailed;
    if (erase_flash(session) == 0) return result::kOk;
    return settle_after_failed_erase(session, name) == EraseAftermath::settled ? result::kOk : result::kFailed;
}

// Steps of the restore while the cores are halted: reserved area, erase,
// write, read-back, digests, closing message.
std::int32_t rewrite_from_backup(Session& session, std::uint8_t* image, MaintenanceBracket& bracket,
                                 const std::string& name) {
    std::fprintf(session.out, "Copying reserved area...\n");
    begin_progress_step(session, "Copying reserved area");
    const bool sealed = user_sector_sealed(image);
    std::array<std::uint8_t, kReservedSize> backup_reserved{};
    std::memcpy(backup_reserved.data(), image + kReservedAddress, kReservedSize);
    if (copy_reserved_area(session, image) != 0) return result::kFlashReadFailed;
    take_lost_reserved_area(session, image, backup_reserved);
    if (sealed) reseal_user_sector(image);

    std::fprintf(session.out, "Erasing flash...\n");
    begin_progress_step(session, "Erasing flash");
    if (chip_ready(session, name) && erase_for_restore(session, bracket, name) == 0)
        return write_backup_image(session, image);
    std::fprintf(session.err, "Failed to erase flash!!\n");
    return result::kFailed;
}

}  // namespace

std::int32_t backup_flash_to_file(Session& session, const std::string& name) {
    NewDurableFile file;
    const DurableResult created = file.create(session.path_of(name).string());
    if (!created.ok()) return report_unusable_name(session, name, created);
    return back_up_into(session, file, name);
}

std::int32_t backup_flash_to_new_file(Session& session, const std::string& wanted, std::string& used) {
    NewDurableFile file;
    // The name is reported as the caller gave it; the file lies in the
    // Session's folder.
    const DurableResult created = file.create_first_free(
        [&](int attempt) {
            used = numbered_backup_name(wanted, attempt);
            return session.path_of(used).string();
        },
        kBackupNameAttempts);
    if (!created.ok()) return report_unusable_name(session, used, created);
    return back_up_into(session, file, used);
}

std::int32_t restore_flash_from_file(Session& session, const char* name, const UserAreaRecord* before_erase) {
    if (name == nullptr) {
        std::fprintf(session.err, "backup romimage name can't be null\n");
        return result::kOk;
    }
    const std::unique_ptr<std::uint8_t[]> image = allocate_image();
    if (!image) {
        std::fprintf(session.err, "Cannot allocate memory for flash dump\n");
        return result::kOutOfMemory;
    }
    begin_progress_step(session, "Checking backup");
    if (read_rom_image(session, name, image.get()) != 0) return result::kFileError;
    UserAreaRecord user_area{};
    if (read_user_area(session, user_area) != 0) return result::kFlashReadFailed;
    const bool fits = before_erase != nullptr ? backup_holds_board_data(session, image.get(), *before_erase)
                                              : backup_is_this_boards(session, image.get(), user_area, name);
    if (!fits) {
        std::fprintf(session.err, "Wrong Backup Romimage!!\n");
        return result::kWrongBackup;
    }
    print_versions(session, user_area, image.get());

    MaintenanceBracket bracket(session);
    if (bracket.take_cores_offline() != 0) return result::kLockUnavailable;
    return rewrite_from_backup(session, image.get(), bracket, name);
}

}  // namespace cv
