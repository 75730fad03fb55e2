/*
 * Answers whether a device number holds a handle, and finds the current device by searching the
 * slots for its handle; the lowest matching number wins, and no match gives -1.
 */
#include "device_table.h"

namespace cv {

bool device_is_open(const Session& session, int device_number) {
    return device_number >= 0 && device_number < kDeviceCount && session.devices.slots[device_number] != kNoHandle;
}

int current_device(const Session& session) {
    const DeviceTable& table = session.devices;
    if (table.current == kNoHandle) return -1;
    for (int number = 0; number < kDeviceCount; ++number)
        if (table.slots[number] == table.current) return number;
    return -1;
}

}  // namespace cv
