/*
 * Holds the image-writing steps that the update and the restore share: the board's reserved area
 * copied into an image, the image written word by word, and a failed bulk erase sorted into one of
 * three outcomes. Both flash loops hold FlashLockHold for their whole run and report progress per
 * word, closing with finish_percent.
 */
#include "firmware_write.h"

#include <cstdio>

#include "flash_erase.h"
#include "flash_layout.h"
#include "flash_lock.h"
#include "flash_progress.h"
#include "flash_word_write.h"
#include "little_endian.h"
#include "request_channel.h"
#include "result_codes.h"
#include "session.h"

namespace cv {
namespace {

// Erased flash already reads as this value, so image words equal to it are skipped rather than
// written.
constexpr std::uint32_t kErasedWord = 0xFFFFFFFF;

}  // namespace

std::int32_t copy_reserved_area(Session& session, std::uint8_t* image) {
    FlashLockHold lock(session);
    if (!lock.held()) return result::kLockUnavailable;
    for (std::uint32_t i = 0; i < kReservedWords; ++i) {
        const std::uint32_t address = kReservedAddress + i * kFlashWordSize;
        std::uint32_t word = 0;
        if (read_flash_word(session, address, word) != 0) return result::kFailed;
        // Each word goes to the image offset equal to its flash address, e.g. i = 2 lands at
        // kReservedAddress + 8.
        put_u32(image + address, 0, word);
        report_percent(session, percent_of(i, kReservedWords));
    }
    lock.release();
    finish_percent(session, percent_of(kReservedWords, kReservedWords));
    return result::kOk;
}

std::int32_t write_image_to_flash(Session& session, const std::uint8_t* image) {
    FlashLockHold lock(session);
    if (!lock.held()) return result::kLockUnavailable;
    std::int32_t outcome = result::kOk;
    std::uint32_t done = 0;
    for (; done < kFlashWordCount; ++done) {
        const std::uint32_t address = done * kFlashWordSize;
        const std::uint32_t word = get_u32(image + address, 0);
        // A skipped erased word still counts as done for the progress figure.
        if (word != kErasedWord && write_flash_word(session, address, word) != 0) {
            outcome = result::kFlashWriteFailed;
            break;
        }
        report_percent(session, percent_of(done, kFlashWordCount));
    }
    // After a break, `done` is the index of the failing word, so the final percent shows how far
    // the write got.
    finish_percent(session, percent_of(done, kFlashWordCount));
    return outcome;
}

EraseAftermath settle_after_failed_erase(Session& session, const std::string& backup_name) {
    if (!flash_still_busy(session)) return EraseAftermath::not_busy;
    std::fprintf(session.err, "The flash erase did not complete: the chip stayed busy\n");
    // A chip that was busy gets exactly one more wait; only success here counts as settled.
    if (wait_until_flash_ready(session) == 0) return EraseAftermath::settled;
    std::fprintf(session.err, "The flash may be partly or wholly erased. Power-cycle the board, then restore %s\n",
                 backup_name.c_str());
    return EraseAftermath::still_busy;
}

}  // namespace cv
