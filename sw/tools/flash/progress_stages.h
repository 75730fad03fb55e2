// The stages that long flash operations go through, with the labels their
// console lines, adapterctl and the desktop tool show: the firmware
// update's ten stages and the area rewrite's fifteen. The stage number is
// what the progress record holds (progress_record.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace cv {

enum class UpdateStage : std::int32_t {
    init,
    extracting_image,
    reserved_area,
    digests,
    backup,
    erase,
    write,
    verify,
    cleanup,
    finished,
};

enum class AreaStage : std::int32_t {
    init,
    backup_flash,
    backup_primary,
    save_primary,
    erase,
    init_backup,
    bootloader,
    firmware_image,
    user_area,
    vpd_area,
    digests,
    verify_flash,
    verify_digests,
    cleanup,
    finished,
};

inline constexpr std::array<const char*, 10> kUpdateStageLabels = {
    "Init",
    "Extracting Romimage",
    "Copying reserved area",
    "Calculating MD5",
    "Backing up current flash",
    "Erasing flash",
    "Updating flash",
    "Verifying Flash MD5",
    "Performing cleanup",
    "Finished",
};

inline constexpr std::array<const char*, 15> kAreaStageLabels = {
    "Init",
    "Backing up current flash",
    "Backing up primary image",
    "Saving primary image to secondary space",
    "Erasing flash",
    "CRB Init backup",
    "Bootloader",
    "Firmware Image",
    "User area",
    "VPD area",
    "Calculating MD5",
    "Verifying flash",
    "Verifying MD5",
    "Performing cleanup",
    "Finished",
};

inline constexpr int kHighestUpdateStage = int(UpdateStage::finished);
inline constexpr int kHighestAreaStage = int(AreaStage::finished);
static_assert(kUpdateStageLabels.size() == std::size_t(kHighestUpdateStage) + 1);
static_assert(kAreaStageLabels.size() == std::size_t(kHighestAreaStage) + 1);

constexpr const char* stage_label(UpdateStage stage) { return kUpdateStageLabels[std::size_t(stage)]; }
constexpr const char* stage_label(AreaStage stage) { return kAreaStageLabels[std::size_t(stage)]; }

// Both kinds of operation close with the same stage label.
inline constexpr std::string_view kClosingStageLabel = stage_label(UpdateStage::finished);
static_assert(kClosingStageLabel == stage_label(AreaStage::finished));

}  // namespace cv
