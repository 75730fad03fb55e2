// The Prometheus text exposition format, as the textfile collectors of the
// standard exporters read it: metric families with their HELP and TYPE
// lines, then one line per series. Label values and help texts are escaped
// as the format asks, and made valid UTF-8 (each invalid byte becomes
// U+FFFD) whatever the driver or the flash reported.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cv::ctl {

using MetricLabels = std::vector<std::pair<std::string, std::string>>;  // name, value

struct MetricSeries {
    MetricLabels labels;
    double value = 0;
};

struct MetricFamily {
    std::string name;  // e.g. "corvel_adapter_temperature_celsius"
    std::string help;
    std::string type = "gauge";
    std::vector<MetricSeries> series;
};

// `text` with every byte that is not part of a valid UTF-8 sequence
// replaced by U+FFFD.
std::string utf8_or_replaced(const std::string& text);

// `value` escaped for a label value: backslash, double quote and line feed.
std::string escaped_label_value(const std::string& value);

// The whole exposition: each family's HELP and TYPE lines and its series.
// A family without series still gets its HELP and TYPE lines.
std::string exposition_text(const std::vector<MetricFamily>& families);

}  // namespace cv::ctl
