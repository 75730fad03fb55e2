/*
 * Checks and repairs UTF-8 text, and rewrites JSON documents so that every string in them is
 * well-formed. sequence_length judges one sequence at a given position. is_utf8 and utf8_text walk
 * the text with it; utf8_text swaps each bad byte for U+FFFD. utf8_document recurses through
 * arrays and objects and repairs keys and values. When an object member's string, or a string in
 * its array, was not UTF-8, it adds a "<key>_hex" member holding the raw bytes.
 */
#include "document_text.h"

namespace cv::ctl {
namespace {

using nlohmann::json;

// Length of the well-formed sequence at text[at], or 0.
std::size_t sequence_length(std::string_view text, std::size_t at) {
    // The cast to unsigned char keeps the comparisons below correct where char is signed.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        // Continuation bytes, the overlong leads 0xC0–0xC1 and anything from 0xF5 up start no
        // sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is rejected without reading past it: "\xE2\x82" at
    // the end gives 0.
    if (at + length > text.size()) return 0;
    // For example, E0 80 80 is an overlong form: its second byte 0x80 is below 0xA0, so the result
    // is 0.
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

bool holds_non_utf8(const json& value) {
    if (value.is_string()) return !is_utf8(value.get_ref<const std::string&>());
    // Numbers, objects and the rest count as clean here; only direct string elements of an array
    // are checked.
    if (!value.is_array()) return false;
    for (const json& element : value)
        if (element.is_string() && !is_utf8(element.get_ref<const std::string&>())) return true;
    return false;
}

json hex_of(const json& value) {
    if (value.is_string()) return hex_text(value.get_ref<const std::string&>());
    json hex = json::array();
    for (const json& element : value)
        hex.push_back(element.is_string() ? json(hex_text(element.get_ref<const std::string&>())) : json(nullptr));
    return hex;
}

}  // namespace

bool is_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequence_length(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string utf8_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequence_length(text, at);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is consumed, so the next byte is tried as a new lead: "\xC3(" becomes
            // U+FFFD then "(".
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

std::string hex_text(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

json utf8_document(const json& document) {
    if (document.is_string()) return utf8_text(document.get_ref<const std::string&>());
    if (document.is_array()) {
        json out = json::array();
        for (const json& element : document) out.push_back(utf8_document(element));
        return out;
    }
    // Numbers, booleans and null pass through unchanged.
    if (!document.is_object()) return document;
    json out = json::object();
    for (const auto& [key, value] : document.items()) {
        const std::string name = utf8_text(key);
        out[name] = utf8_document(value);
        // The hex comes from the original value, not from the repaired one.
        if (holds_non_utf8(value)) out[name + "_hex"] = hex_of(value);
    }
    return out;
}

}  // namespace cv::ctl
