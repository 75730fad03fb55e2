#include "device_table.h"

namespace cv {
namespace {

DeviceTable g_table;

}  // namespace

DeviceTable& device_table() { return g_table; }

bool device_is_open(int device_number) {
    return device_number >= 0 && device_number < kDeviceCount && g_table.slots[device_number] != kNoHandle;
}

void reset_device_table_for_tests() { g_table = DeviceTable{}; }

}  // namespace cv
