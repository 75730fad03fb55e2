// Questions on a Session's device table (device_table_record.h): which
// device numbers opened, and which one is current.
#pragma once

#include "session.h"

namespace cv {

// True when device number `device_number` (0-3) opened in the last probe.
bool device_is_open(const Session& session, int device_number);

// Device number of the current device, or -1 when none is current.
int current_device(const Session& session);

}  // namespace cv
