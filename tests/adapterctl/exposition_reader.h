// Reads the Prometheus text format back for the metrics tests: each series
// line as its name, labels (unescaped) and value; comment lines skipped.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cv::ctltest {

struct SeriesLine {
    std::string name;
    std::map<std::string, std::string> labels;
    double value = 0;
};

// Every series line of `text`; a line that cannot be read fails the test.
std::vector<SeriesLine> read_exposition(const std::string& text);

// The value of the one series named `name` whose labels include `labels`;
// empty when there is none (a second match fails the test).
std::optional<double> series_value(const std::vector<SeriesLine>& series, const std::string& name,
                                   const std::map<std::string, std::string>& labels = {});

// True when `text` is valid UTF-8.
bool is_valid_utf8(const std::string& text);

}  // namespace cv::ctltest
