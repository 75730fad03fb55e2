#include "device_table.h"

namespace cv {

DeviceTable& device_table() { return process_state().devices; }

bool device_is_open(int device_number) {
    return device_number >= 0 && device_number < kDeviceCount && device_table().slots[device_number] != kNoHandle;
}

}  // namespace cv
