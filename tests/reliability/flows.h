// The flash flows under test and the result codes each one documents.
#pragma once

#include <array>
#include <cstdint>

namespace cv::reliability {

enum class FlowId {
    update_flash,    // UpdateFlash: the whole flash from a ROM image
    restore_backup,  // RestoreBackupFlash: the whole flash from a full backup
    set_mac,         // SetMacAddr: one MAC slot of sector 62
    update_bios,     // UpdateBios: sector 0 from a descriptor
    sector_digest,   // update_sector_digest between unprotect and reprotect: sector 62 rewritten with a fresh digest
};

inline constexpr std::array kAllFlows = {
    FlowId::update_flash, FlowId::restore_backup, FlowId::set_mac, FlowId::update_bios, FlowId::sector_digest,
};

const char* flow_name(FlowId flow);

// True when `code` is one the flow may end with.
bool documented_code(FlowId flow, std::int32_t code);

}  // namespace cv::reliability
