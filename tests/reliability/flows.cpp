/*
 * Maps each flow to its printed name and tells whether an exit code is one of those documented for
 * that flow, so any other code a flow returns can be flagged as unexpected.
 */
#include "flows.h"

#include <algorithm>
#include <initializer_list>

namespace cv::reliability {
namespace {

bool one_of(std::int32_t code, std::initializer_list<std::int32_t> codes) {
    // Linear search of the brace list; the lists are short.
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

const char* flow_name(FlowId flow) {
    switch (flow) {
        case FlowId::update_flash: return "UpdateFlash";
        case FlowId::restore_backup: return "RestoreBackupFlash";
        case FlowId::set_mac: return "SetMacAddr";
        case FlowId::update_bios: return "UpdateBios";
        case FlowId::sector_digest: return "update_sector_digest";
    }
    return "?";
}

// Success 0 and -1 are accepted for every flow; the other codes differ per flow.
bool documented_code(FlowId flow, std::int32_t code) {
    switch (flow) {
        case FlowId::update_flash:  // the image check's codes, then the update's
            return one_of(code, {0, -1, 9, 12, 13, 14, 16, 20, 21, 26, 27, 31});
        case FlowId::restore_backup: return one_of(code, {0, -1, 5, 9, 12, 13, 14, 16, 20, 31});
        case FlowId::set_mac: return one_of(code, {0, -1, 7, 9, 12, 13, 14, 16, 18, 21, 23, 24, 31});
        case FlowId::update_bios:  // 9 and -1: the sector-62 reads before the version is written
            return one_of(code, {0, -1, 1, 7, 9, 13, 14, 16, 29, 31});
        // 8 is kDigestFlowUnprotectFailed from digest_flow.h, returned when write protection
        // cannot be removed.
        case FlowId::sector_digest: return one_of(code, {0, -1, 7, 8, 9, 12, 14, 16});
    }
    // A value outside the enumerators has no documented codes, so every code is rejected.
    return false;
}

}  // namespace cv::reliability
