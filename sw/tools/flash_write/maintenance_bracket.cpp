#include "maintenance_bracket.h"

#include <cstdio>

#include "flash_lock.h"
#include "flash_protection.h"
#include "processor_cores.h"
#include "processor_cores_restart.h"
#include "result_codes.h"
#include "session.h"

namespace cv {

MaintenanceBracket::~MaintenanceBracket() {
    // The flow's result says what became of the data; a protection that
    // does not come back is no part of it (reprotect_flash retries its
    // status write itself, and the next flow removes and sets it again).
    if (cores_offline_ || protection_touched_) static_cast<void>(reprotect_flash(session_));
    if (cores_offline_) bring_online(session_);
}

std::int32_t MaintenanceBracket::take_cores_offline() {
    FlashLockHold lock(session_);
    if (!lock.held()) return result::kLockUnavailable;
    take_offline(session_);
    cores_offline_ = true;
    return result::kOk;
}

std::int32_t MaintenanceBracket::unprotect(const char* consequence) {
    protection_touched_ = true;
    if (unprotect_flash(session_) == 0) return result::kOk;
    std::fprintf(session_.err, "Cannot remove the flash's write protection%s\n", consequence);
    return result::kUnprotectFailed;
}

}  // namespace cv
