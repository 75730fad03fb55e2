/*
 * Parses Prometheus text-format series lines into name, unescaped labels and value, and finds one
 * series by name and a subset of its labels. Unreadable lines and a second matching series are
 * reported as test failures; parsing then carries on. Also holds a UTF-8 validity check on text.
 */
#include "exposition_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace cv::ctltest {
namespace {

// Reads `name="value",...}` from `at` (after the opening brace); false when malformed.
bool read_labels(const std::string& line, std::size_t& at, std::map<std::string, std::string>& labels) {
    // Each label is name="value" with an optional comma after it; the loop stops at the closing
    // brace.
    while (at < line.size() && line[at] != '}') {
        const std::size_t equals = line.find("=\"", at);
        if (equals == std::string::npos) return false;
        const std::string name = line.substr(at, equals - at);
        std::string value;
        for (at = equals + 2; at < line.size() && line[at] != '"'; ++at) {
            if (line[at] != '\\') {
                value += line[at];
                continue;
            }
            // A backslash takes the next character: n becomes a newline, anything else (a quote or
            // a backslash) stands for itself; a backslash at the line's end is malformed.
            if (++at == line.size()) return false;
            value += line[at] == 'n' ? '\n' : line[at];
        }
        if (at == line.size()) return false;
        labels[name] = value;
        if (++at < line.size() && line[at] == ',') ++at;
    }
    // False when the line ended before the closing brace; otherwise `at` moves past it.
    return at++ < line.size();
}

}  // namespace

std::vector<SeriesLine> read_exposition(const std::string& text) {
    std::vector<SeriesLine> series;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        SeriesLine entry;
        std::size_t at = line.find_first_of("{ ");
        entry.name = line.substr(0, at);
        // A malformed label set sets `at` to npos so the next check rejects the line.
        if (at != std::string::npos && line[at] == '{' && !read_labels(line, ++at, entry.labels)) at = std::string::npos;
        if (at == std::string::npos || at >= line.size() || line[at] != ' ') {
            ADD_FAILURE() << "unreadable series line: " << line;
            continue;
        }
        // The value is read after the single space; strtod stops at any later space, so a trailing
        // timestamp is ignored.
        entry.value = std::strtod(line.c_str() + at + 1, nullptr);
        series.push_back(entry);
    }
    return series;
}

std::optional<double> series_value(const std::vector<SeriesLine>& series, const std::string& name,
                                   const std::map<std::string, std::string>& labels) {
    std::optional<double> found;
    for (const SeriesLine& line : series) {
        if (line.name != name) continue;
        bool matches = true;
        for (const auto& [label, value] : labels) {
            const auto it = line.labels.find(label);
            // Every requested label must be present with an equal value; extra labels on the line
            // do not matter.
            matches = matches && it != line.labels.end() && it->second == value;
        }
        if (!matches) continue;
        EXPECT_FALSE(found.has_value()) << "more than one series " << name;
        found = line.value;
    }
    return found;
}

bool is_valid_utf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        const unsigned char lead = byte(at);
        // The lead byte gives the length: below 0x80 one, C2 to DF two, E0 to EF three, F0 to F4
        // four; C0, C1, F5 and above, and a stray continuation byte give 0 and fail.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                          : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || at + length > text.size()) return false;
        for (std::size_t i = 1; i < length; ++i)
            if ((byte(at + i) & 0xC0) != 0x80) return false;
        at += length;
    }
    return true;
}

}  // namespace cv::ctltest
