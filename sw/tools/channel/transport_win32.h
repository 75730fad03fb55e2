// The Windows driver binding: CreateFileA / DeviceIoControl / CloseHandle
// on the device paths \\.\CV_NIC to \\.\CV_NIC3. Windows only.
#pragma once

#include "transport.h"

namespace cv {

Transport win32_transport();

// The path of device number 0-3, or nullptr for any other number.
const char* device_path(int device_number);

}  // namespace cv
