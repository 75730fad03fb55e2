#include "firmware_update.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "backup_name.h"
#include "board_records.h"
#include "board_report.h"
#include "digest_rewrite.h"
#include "digest_table.h"
#include "firmware_write.h"
#include "flash_backup.h"
#include "flash_erase.h"
#include "flash_progress.h"
#include "flash_verify.h"
#include "maintenance_bracket.h"
#include "result_codes.h"
#include "rom_image.h"
#include "vpd_area.h"
#include "session.h"

namespace cv {
namespace {

// Board data that the new image takes over from the flash.
constexpr std::uint32_t kBoardMacRegionOffset = kUaMacSlots;     // MAC slots and what follows them
constexpr std::uint32_t kBoardMacRegionSize = 1024;              // up to user-area offset 0x817
constexpr std::uint32_t kBoardSerialOffset = kUaSerialNumber;
constexpr int kSinglePort = 1;

// Working state of one update; everything is released when it ends.
struct UpdateJob {
    UserAreaRecord user_area{};
    std::uint32_t board_type = 0;
    std::string image_name;
    std::string image_path;
    std::unique_ptr<std::uint8_t[]> image;
    int port_count = 0;
    std::string backup_name;
    bool backup_written = false;
    std::string board_serial;
};

void print_reload_hint(Session& session, int port_count) {
    if (port_count == kSinglePort)
        std::fprintf(session.out, "Reload driver for firmware to take effect\n");
    else
        std::fprintf(session.out, "Reboot system for firmware to take effect\n");
}

// Steps up to the image: user area, summary, image name, as the board
// reads now, and where the check found the image. The image must still be
// the one chosen for the board.
std::int32_t choose_image(Session& session, UpdateJob& job, const CheckedImage& checked) {
    if (read_user_area(session, job.user_area) != 0) return result::kFlashReadFailed;
    std::fprintf(session.out, "*** Currently in flash ***\n");
    // The summary only informs; a board type that cannot be read stops the
    // update at the image choice right after it.
    static_cast<void>(print_board_summary(session, job.user_area));
    const std::int32_t selected = select_rom_image(session, job.user_area, job.board_type, job.image_name);
    if (selected != 0) return selected;
    if (job.image_name != checked.name) {
        std::fprintf(session.err, "The image %s was checked for another board\n", checked.name.c_str());
        return result::kFailed;
    }
    if (checked.search) print_image_search(session, *checked.search);
    job.image_path = checked.path;
    return result::kOk;
}

// Serial number and MAC slots of the board go into the new image.
void take_over_board_data(UpdateJob& job) {
    std::memcpy(job.image.get() + kUserAreaAddress + kBoardSerialOffset, job.user_area.data() + kBoardSerialOffset,
                kSerialNumberSize);
    std::memcpy(job.image.get() + kUserAreaAddress + kBoardMacRegionOffset,
                job.user_area.data() + kBoardMacRegionOffset, kBoardMacRegionSize);
    job.board_serial = serial_field(job.user_area);
}

// Takes the checked image and makes it this board's: board data, reserved
// area, VPD fields, digest table. Stages 1 to 3.
std::int32_t prepare_image(Session& session, UpdateJob& job, CheckedImage& checked) {
    begin_stage(session, UpdateStage::extracting_image);
    job.image = std::move(checked.bytes);
    job.port_count = board_port_count(job.board_type);
    take_over_board_data(job);

    begin_stage(session, UpdateStage::reserved_area);
    if (copy_reserved_area(session, job.image.get()) != 0) return result::kFlashReadFailed;
    if (image_has_vpd(job.image.get())) {
        std::fprintf(session.out, "Updating VPD area...\n");
        update_vpd_area(job.image.get());
    } else {
        std::fprintf(session.err, "No VPD area in romimage\n");
    }
    begin_stage(session, UpdateStage::digests);
    static_cast<void>(build_digest_table(session, job.image.get()));  // always 0
    return result::kOk;
}

// Stage 4: the full backup of the flash as it is now, under a name no
// file has yet; nothing is erased unless it reads back whole.
std::int32_t back_up_flash(Session& session, UpdateJob& job) {
    begin_stage(session, UpdateStage::backup);
    const std::string wanted = backup_file_name_now(job.board_serial, record_u32(job.user_area, kUaFirmwareVersion));
    const std::int32_t saved = backup_flash_to_new_file(session, wanted, job.backup_name);
    if (saved != 0) return saved;
    job.backup_written = true;
    std::fprintf(session.out, "Backup file : \"%s\" - completed successfully.\n", job.backup_name.c_str());
    std::fprintf(session.out,
                 "WARNING: This is a very sensitive operation.\nDo not interrupt until operation is complete.\n");
    return result::kOk;
}

// The update's result stays the failure that called for the restore; the
// restore reports its own course and failures, and when it fails the
// operator is told which file brings the board back.
void restore_backup(Session& session, const UpdateJob& job) {
    if (restore_flash_from_file(session, job.backup_name.c_str(), &job.user_area) == 0) return;
    std::fprintf(session.err, "The flash does not hold the backup; restore %s before the board is reset\n",
                 job.backup_name.c_str());
}

// Stages 5 to 7 with the cores halted: erase, write, verify. A failed erase
// or write puts the backup back; an erase the chip took but did not
// complete is waited for once more first, and without that nothing can be
// written.
std::int32_t flash_image(Session& session, const UpdateJob& job, MaintenanceBracket& bracket) {
    begin_stage(session, UpdateStage::erase);
    // A chip still protected ignores the bulk erase without saying so, and
    // the image would then be written over the old content.
    if (bracket.unprotect() != 0) return result::kFailed;
    if (erase_flash(session) != 0) {
        if (settle_after_failed_erase(session, job.backup_name) != EraseAftermath::still_busy)
            restore_backup(session, job);
        return result::kFailed;
    }
    begin_stage(session, UpdateStage::write);
    const std::int32_t written = write_image_to_flash(session, job.image.get());
    if (written != 0) {
        std::fprintf(session.err, "Failed to write %s to flash.\n", job.image_path.c_str());
        restore_backup(session, job);
        return written;
    }
    begin_stage(session, UpdateStage::verify);
    if (verify_flash(session) != 0) {
        std::fprintf(session.err, "MD5 of flash didn't match.\n");
        return result::kDigestMismatch;
    }
    std::fprintf(session.out, "Flashing completed successfully.\n");
    print_reload_hint(session, job.port_count);
    return result::kOk;
}

// Everything before the cores go offline: the image chosen and made this
// board's, and the backup.
std::int32_t get_ready(Session& session, UpdateJob& job, CheckedImage& checked) {
    const std::int32_t chosen = choose_image(session, job, checked);
    if (chosen != 0) return chosen;
    const std::int32_t prepared = prepare_image(session, job, checked);
    if (prepared != 0) return prepared;
    return back_up_flash(session, job);
}

}  // namespace

std::int32_t run_flash_update(Session& session, CheckedImage checked, std::string* backup_written) {
    if (!checked.ok()) return checked.code;
    begin_stage(session, UpdateStage::init);
    UpdateJob job;
    std::int32_t outcome = get_ready(session, job, checked);
    if (outcome == result::kOk) {
        MaintenanceBracket bracket(session);
        outcome = bracket.take_cores_offline() != 0 ? result::kLockUnavailable : flash_image(session, job, bracket);
    }
    if (backup_written != nullptr && job.backup_written) *backup_written = job.backup_name;
    // Cleanup: stage 8 only once the image buffer exists.
    if (job.image) begin_stage(session, UpdateStage::cleanup);
    job.image.reset();
    begin_stage(session, UpdateStage::finished);
    return outcome;
}

std::int32_t update_firmware(Session& session, const char* directory, std::string* backup_written) {
    CheckedImage checked = check_rom_image(session, directory);
    if (!checked.ok()) return checked.code;
    return run_flash_update(session, std::move(checked), backup_written);
}

}  // namespace cv
