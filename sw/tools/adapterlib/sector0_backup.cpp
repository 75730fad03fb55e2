#include "sector0_backup.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "durable_file.h"
#include "flash_erase.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "flash_progress.h"
#include "flash_read.h"
#include "flash_word_write.h"
#include "request_channel.h"
#include "result_codes.h"
#include "session.h"

namespace cv {
namespace {

// Written in binary mode with CR LF, the bytes a Windows text-mode file has.
constexpr const char* kLineFormat = "tqeflash[0x%x] = 0x%x\r\n";
// The longest valid line, "tqeflash[0xfffc] = 0xffffffff\r\n", is 31 bytes.
constexpr int kLineBufferSize = 64;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The file's text: one line per word in address order.
std::string backup_text(const std::uint32_t* words) {
    std::string text;
    text.reserve(std::size_t(kWordsPerSector) * 24);
    char line[kLineBufferSize];
    for (std::uint32_t i = 0; i < kWordsPerSector; ++i) {
        std::snprintf(line, sizeof line, kLineFormat, unsigned(i * kFlashWordSize), unsigned(words[i]));
        text += line;
    }
    return text;
}

bool only_blanks(const char* text) {
    for (; *text != '\0'; ++text)
        if (!std::isspace(static_cast<unsigned char>(*text))) return false;
    return true;
}

enum class LineRead { ok, damaged, end };

// Reads line `index` of the backup: it must name the word's own address.
LineRead read_backup_line(std::FILE* file, std::uint32_t index, std::uint32_t& value) {
    char line[kLineBufferSize];
    if (std::fgets(line, sizeof line, file) == nullptr) return LineRead::end;
    const std::size_t length = std::strlen(line);
    if (length == sizeof line - 1 && line[length - 1] != '\n') return LineRead::damaged;  // overlong
    unsigned address = 0;
    unsigned word = 0;
    int used = -1;
    if (std::sscanf(line, "tqeflash[0x%8x] = 0x%8x%n", &address, &word, &used) != 2 || used < 0) return LineRead::damaged;
    if (!only_blanks(line + used) || address != index * kFlashWordSize) return LineRead::damaged;
    value = word;
    return LineRead::ok;
}

// Writes the lines of an open backup with the lock held; counts the lines
// written in `written`.
std::int32_t write_backup_lines(Session& session, std::FILE* file, std::uint32_t& written) {
    for (written = 0; written < kWordsPerSector; ++written) {
        std::uint32_t value = 0;
        const LineRead read = read_backup_line(file, written, value);
        if (read == LineRead::end) {
            std::fprintf(session.err, "%s ends at line %u; sector 0 is restored only up to it\n", kSector0BackupName,
                         unsigned(written + 1));
            return result::kFileError;
        }
        if (read == LineRead::damaged) {
            std::fprintf(session.err, "Line %u of %s is damaged; sector 0 is restored only up to it\n",
                         unsigned(written + 1), kSector0BackupName);
            return result::kFileError;
        }
        if (write_flash_word(session, written * kFlashWordSize, value) == result::kFailed)
            return result::kFlashWriteFailed;
        report_percent(session, percent_of(written, kWordsPerSector));
    }
    return 0;
}

// True when the file at `path` holds exactly `text`.
bool holds_text(const char* path, const std::string& text) {
    File file(std::fopen(path, "rb"));
    if (!file) return false;
    std::string content(text.size() + 1, '\0');
    const std::size_t got = std::fread(content.data(), 1, content.size(), file.get());
    return got == text.size() && content.compare(0, got, text) == 0;
}

// Writes this run's own sector 0 text back over a replaced "initbackup".
bool put_back_own_text(Session& session, const std::string& text) {
    std::fprintf(session.err,
                 "%s no longer holds this board's sector 0 (another run replaced it); it is written again\n",
                 kSector0BackupName);
    const DurableResult written = write_durable_file(session.path_of(kSector0BackupName).string(),
                                                     {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (written.ok()) return true;
    std::fprintf(session.err, "%s", written.reason_line().c_str());
    return false;
}

}  // namespace

std::int32_t save_sector0_backup(Session& session, std::string* saved) {
    std::unique_ptr<std::uint32_t[]> words(new (std::nothrow) std::uint32_t[kWordsPerSector]);
    if (!words) {
        std::fprintf(session.err, "Failed to allocate memory for sector backup\n");
        return result::kOutOfMemory;
    }
    if (std::int32_t rc = read_flash(session, 0, kWordsPerSector, words.get())) return rc;
    // The boot-ROM update relies on the backup to restore sector 0, so it
    // counts as made only once it is on the disk whole and reads back. It
    // replaces an older "initbackup" of an earlier update in place.
    const std::string text = backup_text(words.get());
    const DurableResult written = write_durable_file(session.path_of(kSector0BackupName).string(),
                                                     {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (written.ok()) {
        if (saved != nullptr) *saved = text;
        return 0;
    }
    if (written.step == DurableStep::create)
        std::fprintf(session.err, "Failed to use %s for saving flash\n", kSector0BackupName);
    else
        std::fprintf(session.err, "Failed to write to file %s for backup\n", kSector0BackupName);
    std::fprintf(session.err, "%s", written.reason_line().c_str());
    return result::kFileError;
}

std::int32_t restore_sector0_backup(Session& session, const std::string* saved) {
    std::fprintf(session.out, "Restoring flash...\n");
    if (saved != nullptr && !holds_text(session.path_of(kSector0BackupName).string().c_str(), *saved) &&
        !put_back_own_text(session, *saved))
        return result::kFileError;
    // The file is opened before the erase, so a missing backup leaves
    // sector 0 as it is.
    File file(std::fopen(session.path_of(kSector0BackupName).string().c_str(), "rb"));
    if (!file) {
        std::fprintf(session.err, "Failed miserably to open file for reading\n");
        return result::kFileError;
    }
    // Lines written over a sector that is not erased would be corrupted.
    if (erase_sector(session, 0) != 0) {
        std::fprintf(session.err, "Sector 0 could not be erased; %s is not written back\n", kSector0BackupName);
        return result::kFlashWriteFailed;
    }
    FlashLockHold lock(session);
    if (!lock.held()) return result::kFailed;
    std::uint32_t written = 0;
    const std::int32_t outcome = write_backup_lines(session, file.get(), written);
    lock.release();
    file.reset();
    finish_percent(session, percent_of(written, kWordsPerSector));
    return outcome;
}

}  // namespace cv
