// Text that goes out of adapterctl: valid UTF-8 whatever the driver, the
// files or the command line held. Bytes that are not UTF-8 become U+FFFD;
// in a JSON document the raw bytes stay beside the field as hex.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace cv::ctl {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points beyond U+10FFFF).
bool is_utf8(std::string_view text);

// `text` with every byte that does not start a well-formed sequence
// replaced by U+FFFD.
std::string utf8_text(std::string_view text);

// Two lowercase hex digits per byte.
std::string hex_text(std::string_view bytes);

// The document with every string made valid UTF-8. A string field, or an
// array field holding strings, whose text was not UTF-8 gets a sibling
// "<field>_hex" with the raw bytes (an array of them, null for elements
// that are no strings, for an array field).
nlohmann::json utf8_document(const nlohmann::json& document);

}  // namespace cv::ctl
