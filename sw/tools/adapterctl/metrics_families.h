// The metrics adapterctl publishes, all named "corvel_adapter_...": what
// one look at the boards (metrics_sample.h) becomes. The README's "Fleet"
// section lists them with their labels.
//
// A board's series carry device and device_name (of its first port, the
// device that names the board in adapterctl), serial, board_type and
// board_type_name (the last three only once its flash records were read);
// a port's series carry device, device_name, port, interface (the adapter
// name the driver reports), mac, serial and board_type.
#pragma once

#include <cstdint>
#include <vector>

#include "metrics_exposition.h"
#include "metrics_sample.h"

namespace cv::ctl {

inline constexpr const char* kMetricPrefix = "corvel_adapter_";

// The families of one run at `now` (seconds since 1970). No board at all
// gives corvel_adapter_up 0 and the empty families.
std::vector<MetricFamily> metric_families(const std::vector<BoardSample>& boards, std::int64_t now);

// A version word as one comparable number: major * 100000000 + minor *
// 100000 + sub (3.4.120 is 300400120).
double version_number(std::uint32_t word);

}  // namespace cv::ctl
