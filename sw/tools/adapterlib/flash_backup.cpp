#include "flash_backup.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "backup_name.h"
#include "board_records.h"
#include "durable_file.h"
#include "flash_erase.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "flash_progress.h"
#include "flash_read.h"
#include "little_endian.h"
#include "maintenance_bracket.h"
#include "request_channel.h"
#include "result_codes.h"
#include "rom_image.h"
#include "user_sector_tie.h"

namespace cv {
namespace {

constexpr std::uint32_t kErasedWord = 0xFFFFFFFF;
constexpr std::uint8_t kErasedByte = 0xFF;

std::uint32_t load_word(const std::uint8_t* bytes) { return get_u32(bytes, 0); }

void store_word(std::uint8_t* bytes, std::uint32_t word) { put_u32(bytes, 0, word); }

// Reads the flash sector after sector into `bytes` (4 MiB). 0, or the
// read's code.
std::int32_t read_sectors(std::uint8_t* bytes, std::uint32_t* words, int& sectors_done) {
    for (int sector = 0; sector < kSectorCount; ++sector) {
        std::fill_n(words, kWordsPerSector, 0u);
        const std::int32_t read = read_flash(sector_base(sector), kWordsPerSector, words);
        if (read != 0) return read;
        std::uint8_t* sector_bytes = bytes + sector_base(sector);
        for (std::uint32_t i = 0; i < kWordsPerSector; ++i) store_word(sector_bytes + 4 * i, words[i]);
        sectors_done = sector + 1;
        report_percent(percent_of(sector, kSectorCount));
    }
    return result::kOk;
}

// Reads the flash once into memory and commits that copy to `file`, which
// is synced with its folder and read back against it. A failure removes
// the file. 0, the read's code, 16 or 20.
std::int32_t back_up_into(NewDurableFile& file) {
    std::unique_ptr<std::uint32_t[]> words(new (std::nothrow) std::uint32_t[kWordsPerSector]);
    const std::unique_ptr<std::uint8_t[]> bytes = allocate_image();
    if (!words || !bytes) {
        std::fprintf(stderr, "Failed to allocate memory for backup\n");
        return result::kOutOfMemory;
    }
    int sectors_done = 0;
    const std::int32_t read = read_sectors(bytes.get(), words.get(), sectors_done);
    finish_percent(percent_of(sectors_done, kSectorCount));
    if (read != 0) return read;
    const DurableResult committed = file.commit({bytes.get(), kImageSize});
    if (committed.ok()) return result::kOk;
    std::fprintf(stderr, "Failed to write to file %s for backup\n%s", file.path().c_str(),
                 committed.reason_line().c_str());
    return result::kFileError;
}

std::int32_t report_unusable_name(const std::string& name, const DurableResult& created) {
    std::fprintf(stderr, "Failed to use %s for flash backup\n%s", name.c_str(), created.reason_line().c_str());
    return result::kFileError;
}

bool all_erased(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == kErasedByte; });
}

// The serial number field of a user-area record (or of an image's).
std::span<const std::uint8_t> serial_bytes_of(std::span<const std::uint8_t> user_area) {
    return user_area.subspan(kUaSerialNumber, kSerialNumberSize);
}

constexpr std::uint32_t kErasedBoardType = 0xFFFFFFFF;

// With the board's serial number erased the backup must fit the board
// otherwise, in what survives of the board's identity: the board type of
// its board-information record (unless that reads erased too), and the MAC
// address the driver reports for this port (when it reports one) in the
// backup's slot of the port. No two boards share a MAC address.
bool backup_fits_erased_board(const std::uint8_t* image) {
    std::uint32_t board_type = 0;
    if (read_board_type(board_type) != 0) {
        std::fprintf(stderr, "Cannot get boardtype from flash\n");
        return false;
    }
    const std::uint32_t backup_type = load_word(image + kBoardTypeAddress);
    if (board_type != kErasedBoardType && backup_type != board_type) {
        std::fprintf(stderr, "The backup file is of board type %u, the board is of type %u\n", unsigned(backup_type),
                     unsigned(board_type));
        return false;
    }
    TiedPort port;
    if (!read_current_port(port) || port.port_number < 0 || std::size_t(port.port_number) >= kUaMacSlotCount)
        return true;
    const MacAddress backup_mac = mac_from_slot({image + kUserAreaAddress, kUserAreaSize}, std::size_t(port.port_number));
    if (backup_mac == port.mac) return true;
    std::fprintf(stderr, "The backup file gives port %d the MAC address %s; the driver reports %s\n",
                 int(port.port_number), mac_text(backup_mac).c_str(), mac_text(port.mac).c_str());
    return false;
}

// True when the backup may go to this board: its serial number equals the
// board's. A board whose serial field is erased (an interrupted rewrite
// left sector 62 empty) must still take its own backup, so it is checked
// by the rest of what ties a backup to a board instead.
bool backup_fits_board(const std::uint8_t* image, const UserAreaRecord& user_area, const char* board_serial) {
    const std::string backup_serial = serial_field({image + kUserAreaAddress, kUserAreaSize});
    if (board_serial != nullptr) return backup_serial == board_serial;
    if (!all_erased(serial_bytes_of(user_area))) return backup_serial == serial_field(user_area);
    std::fprintf(stderr, "WARNING: The serial number on the board is erased; it cannot be checked against the "
                         "backup file.\n");
    return backup_fits_erased_board(image);
}

void print_versions(const UserAreaRecord& user_area, const std::uint8_t* image) {
    const Version board = decode_version(record_u32(user_area, kUaFirmwareVersion));
    const Version backup = decode_version(load_word(image + kImageVersionOffset));
    std::printf("Firmware version From Board: %d.%d.%d\n", int(board.major), int(board.minor), int(board.sub));
    std::printf("Firmware version From Backup-file: %d.%d.%d\n", int(backup.major), int(backup.minor),
                int(backup.sub));
    std::printf("\tWARNING: This is a very sensitive operation.\n\tDo not interrupt until operation is complete.\n");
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
void take_lost_reserved_area(std::uint8_t* image, const std::array<std::uint8_t, kReservedSize>& backup) {
    const std::span<const std::uint8_t> board(image + kReservedAddress, kReservedSize);
    if (all_erased(backup) || !unfinished_write_of(board, backup)) return;
    std::memcpy(image + kReservedAddress, backup.data(), kReservedSize);
    std::fprintf(stderr, "WARNING: Erased words of the board's reserved area are taken from the backup file.\n");
}

// The flash read back sector by sector against the image just written: a
// write the chip ignored (busy, protected) reports success to the driver.
std::int32_t check_written_image(const std::uint8_t* image) {
    std::unique_ptr<std::uint32_t[]> words(new (std::nothrow) std::uint32_t[kWordsPerSector]);
    if (!words) return result::kOutOfMemory;
    for (int sector = 0; sector < kSectorCount; ++sector) {
        const std::uint32_t base = sector_base(sector);
        if (read_flash(base, kWordsPerSector, words.get()) != 0) return result::kFlashReadFailed;
        for (std::uint32_t i = 0; i < kWordsPerSector; ++i) {
            const std::uint32_t address = base + i * kFlashWordSize;
            if (words[i] == load_word(image + address)) continue;
            std::fprintf(stderr, "Flash does not hold the backup after the restore (first difference at 0x%06X)\n",
                         unsigned(address));
            return result::kFlashWriteFailed;
        }
    }
    return result::kOk;
}

// Writes the backup image into the erased flash, reads it back and says
// how the new firmware takes effect.
std::int32_t write_backup_image(const std::uint8_t* image) {
    std::printf("Restoring flash...\n");
    std::int32_t written = write_image_to_flash(image);
    if (written == 0) written = check_written_image(image);
    if (written != 0) {
        std::fprintf(stderr, "Failed to recover flash!!\n");
        return written;
    }
    std::uint32_t board_type = 0;
    if (read_board_type(board_type) != 0) {
        std::fprintf(stderr, "Cannot get boardtype from flash\n");
        return result::kBoardTypeUnreadable;
    }
    if (board_port_count(board_type) == 1)
        std::printf("Reload driver for firmware to take effect\n");
    else
        std::printf("Reboot system for firmware to take effect\n");
    return result::kOk;
}

// Steps of the restore while the cores are halted: reserved area, erase,
// write, read-back, closing message.
std::int32_t rewrite_from_backup(std::uint8_t* image, MaintenanceBracket& bracket) {
    std::printf("Copying reserved area...\n");
    std::array<std::uint8_t, kReservedSize> backup_reserved{};
    std::memcpy(backup_reserved.data(), image + kReservedAddress, kReservedSize);
    if (copy_reserved_area(image) != 0) return result::kFlashReadFailed;
    take_lost_reserved_area(image, backup_reserved);

    std::printf("Erasing flash...\n");
    // A chip still protected ignores the bulk erase without saying so.
    if (bracket.unprotect() == 0 && erase_flash() == 0) return write_backup_image(image);
    std::fprintf(stderr, "Failed to erase flash!!\n");
    return result::kFailed;
}

}  // namespace

std::int32_t copy_reserved_area(std::uint8_t* image) {
    FlashLockHold lock;
    if (!lock.held()) return result::kLockUnavailable;
    for (std::uint32_t i = 0; i < kReservedWords; ++i) {
        const std::uint32_t address = kReservedAddress + i * kFlashWordSize;
        std::uint32_t word = 0;
        if (read_flash_word(address, word) != 0) return result::kFailed;
        store_word(image + address, word);
        report_percent(percent_of(i, kReservedWords));
    }
    lock.release();
    finish_percent(percent_of(kReservedWords, kReservedWords));
    return result::kOk;
}

std::int32_t write_image_to_flash(const std::uint8_t* image) {
    FlashLockHold lock;
    if (!lock.held()) return result::kLockUnavailable;
    std::int32_t outcome = result::kOk;
    std::uint32_t done = 0;
    for (; done < kFlashWordCount; ++done) {
        const std::uint32_t address = done * kFlashWordSize;
        const std::uint32_t word = load_word(image + address);
        if (word != kErasedWord && write_flash_word(address, word) != 0) {
            outcome = result::kFlashWriteFailed;
            break;
        }
        report_percent(percent_of(done, kFlashWordCount));
    }
    finish_percent(percent_of(done, kFlashWordCount));
    return outcome;
}

std::int32_t backup_flash_to_file(const std::string& name) {
    NewDurableFile file;
    const DurableResult created = file.create(name);
    if (!created.ok()) return report_unusable_name(name, created);
    return back_up_into(file);
}

std::int32_t backup_flash_to_new_file(const std::string& wanted, std::string& used) {
    NewDurableFile file;
    const DurableResult created = file.create_first_free(
        [&wanted](int attempt) { return numbered_backup_name(wanted, attempt); }, kBackupNameAttempts);
    used = file.path();
    if (!created.ok()) return report_unusable_name(used, created);
    return back_up_into(file);
}

std::int32_t restore_flash_from_file(const char* name, const char* board_serial) {
    if (name == nullptr) {
        std::fprintf(stderr, "backup romimage name can't be null\n");
        return result::kOk;
    }
    const std::unique_ptr<std::uint8_t[]> image = allocate_image();
    if (!image) {
        std::fprintf(stderr, "Cannot allocate memory for flash dump\n");
        return result::kOutOfMemory;
    }
    if (read_rom_image(name, image.get()) != 0) return result::kFileError;
    UserAreaRecord user_area{};
    if (read_user_area(user_area) != 0) return result::kFlashReadFailed;
    if (!backup_fits_board(image.get(), user_area, board_serial)) {
        std::fprintf(stderr, "Wrong Backup Romimage!!\n");
        return result::kWrongBackup;
    }
    print_versions(user_area, image.get());

    MaintenanceBracket bracket;
    if (bracket.take_cores_offline() != 0) return result::kLockUnavailable;
    return rewrite_from_backup(image.get(), bracket);
}

}  // namespace cv
