/*
 * Reads the device table kept in the process state, checking slots by device number and mapping
 * the current handle back to its number.
 */
#include "device_table.h"

namespace cv {

DeviceTable& device_table() { return process_state().devices; }

bool device_is_open(int device_number) {
    return device_number >= 0 && device_number < kDeviceCount && device_table().slots[device_number] != kNoHandle;
}

int current_device() {
    const DeviceTable& table = device_table();
    if (table.current == kNoHandle) return -1;
    for (int number = 0; number < kDeviceCount; ++number)
        if (table.slots[number] == table.current) return number;
    return -1;
}

}  // namespace cv
