/*
 * Writes the user, VPD and reserved areas of sector 62 back from buffers in one of two ways. The
 * quiet way holds one lock for all three areas and checks by read-back. The staged way takes a
 * lock per area and prints percent lines. On a lock or write failure the buffers go to a recovery
 * file through save_unwritten_user_sector, named with the cause.
 */
#include "user_sector_write_back.h"

#include <cstdio>

#include "flash_lock.h"
#include "session.h"
#include "flash_progress.h"
#include "result_codes.h"
#include "user_sector_recovery.h"

namespace cv {
namespace {

constexpr const char* kLockCause = "Flash lock not available";
constexpr const char* kWriteCause = "Flash write failed";

// Passed to write_area_words as its per-word callback; it turns the word index into the percent
// line.
void report_area_word(Session& session, std::uint32_t index, std::uint32_t count) {
    report_percent(session, percent_of(index, count));
}

std::int32_t write_back_quietly(Session& session, const UserSectorBuffers& areas) {
    FlashLockHold lock(session, LockPatience::after_erase);
    if (!lock.held()) {
        save_unwritten_user_sector(session, areas, kLockCause);
        return result::kFlashWriteFailed;
    }
    // Each area is written as far as it goes; a failure does not stop the next.
    bool written = write_area_words(session, kUserAreaAddress, areas.user.data(), kUserAreaWords) == kUserAreaWords;
    // Each write comes before `&& written`, so it still runs after an earlier area failed.
    written = write_area_words(session, kVpdAddress, areas.vpd.data(), kVpdWords) == kVpdWords && written;
    written = write_area_words(session, kReservedAddress, areas.reserved.data(), kReservedWords) == kReservedWords && written;
    // The lock is given up before user_sector_holds reads the sector back.
    lock.release();
    if (written && user_sector_holds(session, areas)) return result::kOk;
    save_unwritten_user_sector(session, areas, kWriteCause);
    return result::kFlashWriteFailed;
}

// One area with its percent line, under the lock `lock` holds, which it
// releases; true when every word was written.
bool write_area_with_percent(Session& session, std::uint32_t address, const std::uint32_t* words, std::uint32_t count,
                             FlashLockHold& lock) {
    const std::uint32_t written = write_area_words(session, address, words, count, report_area_word);
    // The lock is released before the percent line is finished, whatever count was written.
    lock.release();
    finish_percent(session, percent_of(written, count));
    return written == count;
}

// Stage 9: the VPD area under a lock of its own. 0, -1 (no lock) or 14.
std::int32_t write_staged_vpd(Session& session, const UserSectorBuffers& areas) {
    begin_stage(session, AreaStage::vpd_area);
    // Stays kFailed (-1) when the lock cannot be had; the lock lives only as long as the if
    // statement.
    std::int32_t outcome = result::kFailed;
    if (FlashLockHold lock(session, LockPatience::after_erase); lock.held())
        outcome = write_area_with_percent(session, kVpdAddress, areas.vpd.data(), kVpdWords, lock) ? result::kOk
                                                                                          : result::kFlashWriteFailed;
    if (outcome != result::kOk) std::fprintf(session.err, "Failed to restore VPD area\n");
    return outcome;
}

std::int32_t write_back_staged(Session& session, const UserSectorBuffers& areas) {
    FlashLockHold user_lock(session, LockPatience::after_erase);
    if (!user_lock.held()) {
        save_unwritten_user_sector(session, areas, kLockCause);
        return result::kFlashWriteFailed;
    }
    begin_stage(session, AreaStage::user_area);
    const bool user_written = write_area_with_percent(session, kUserAreaAddress, areas.user.data(), kUserAreaWords, user_lock);
    std::int32_t outcome = user_written ? result::kOk : result::kFlashWriteFailed;
    // `cause` keeps the first failure's reason for the single recovery file saved at the end.
    const char* cause = user_written ? nullptr : kWriteCause;
    const std::int32_t vpd = write_staged_vpd(session, areas);
    // A VPD result of kFailed means its lock was missing. An earlier user-area failure keeps both
    // its own cause and its 14.
    if (vpd != result::kOk && cause == nullptr) cause = vpd == result::kFailed ? kLockCause : kWriteCause;
    if (vpd != result::kOk && outcome == result::kOk) outcome = vpd;

    FlashLockHold reserved_lock(session, LockPatience::after_erase);
    // A missing lock here skips the reserved-area write, saves the recovery file at once and
    // returns kFailed, even after earlier failures.
    if (!reserved_lock.held()) {
        save_unwritten_user_sector(session, areas, kLockCause);
        return result::kFailed;
    }
    if (write_area_words(session, kReservedAddress, areas.reserved.data(), kReservedWords) != kReservedWords) {
        std::fprintf(session.err, "Failed to restore reserved area\n");
        reserved_lock.release();
        save_unwritten_user_sector(session, areas, kWriteCause);
        return result::kFlashWriteFailed;
    }
    reserved_lock.release();
    // The reserved area is written; a recovery file is still saved when the user or VPD area
    // failed.
    if (cause != nullptr) save_unwritten_user_sector(session, areas, cause);
    return outcome;
}

}  // namespace

std::int32_t write_back_user_sector(Session& session, const UserSectorBuffers& areas, WriteBackForm form) {
    return form == WriteBackForm::staged ? write_back_staged(session, areas) : write_back_quietly(session, areas);
}

}  // namespace cv
