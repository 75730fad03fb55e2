/*
 * Renders metric families as Prometheus text. exposition_text writes each family's HELP line
 * (escaped, quotes left alone) and TYPE line, then one series line per series, whose label values
 * go through escaped_label_value. Every escaped text first passes utf8_or_replaced, which walks
 * the bytes with utf8_sequence_length.
 */
#include "metrics_exposition.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace cv::ctl {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at text[at], or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t utf8_sequence_length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return std::uint8_t(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // Narrowed second-byte ranges reject bad forms: after 0xE0 only 0xA0–0xBF (no overlong), after
    // 0xED only up to 0x9F (no surrogates), after 0xF4 only up to 0x8F (nothing past U+10FFFF).
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xEE && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else return 0;
    // A sequence cut short by the end of the text counts as invalid.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

std::string escaped(const std::string& text, bool quotes) {
    std::string out;
    for (char c : utf8_or_replaced(text)) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '"' && quotes) out += "\\\"";
        else out += c;
    }
    return out;
}

std::string value_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char buffer[32];
    // Seventeen significant digits reproduce any double exactly; 300400120 prints as "300400120".
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string series_line(const std::string& name, const MetricSeries& series) {
    std::string line = name;
    if (!series.labels.empty()) {
        line += '{';
        for (std::size_t i = 0; i < series.labels.size(); ++i) {
            if (i > 0) line += ',';
            line += series.labels[i].first + "=\"" + escaped_label_value(series.labels[i].second) + '"';
        }
        line += '}';
    }
    return line + ' ' + value_text(series.value) + '\n';
}

}  // namespace

std::string utf8_or_replaced(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_sequence_length(text, at);
        // One invalid byte becomes one U+FFFD and the scan resumes at the next byte: "a\xFFb"
        // gives "a", U+FFFD, "b".
        if (length == 0) {
            out += kReplacement;
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

std::string escaped_label_value(const std::string& value) { return escaped(value, true); }

std::string exposition_text(const std::vector<MetricFamily>& families) {
    std::string text;
    for (const MetricFamily& family : families) {
        text += "# HELP " + family.name + ' ' + escaped(family.help, false) + '\n';
        text += "# TYPE " + family.name + ' ' + family.type + '\n';
        for (const MetricSeries& series : family.series) text += series_line(family.name, series);
    }
    return text;
}

}  // namespace cv::ctl
