/*
 * Reads zero-ended byte texts from library buffers at fixed offsets, the port label and the board
 * serial, and builds board labels from a serial.
 */
#include "record_labels.h"

namespace desk {

namespace {
constexpr std::size_t kPortLabelOffset = 8;
constexpr std::size_t kPortLabelMax = 255;
constexpr std::size_t kSerialOffset = 0;
constexpr std::size_t kSerialMax = 32;
constexpr const char* kBoardPrefix = "Board#";
}  // namespace

std::string FieldText(const uint8_t* buffer, std::size_t size, std::size_t offset, std::size_t maxChars) {
    std::string text;
    // The loop stops at the first zero byte, after maxChars characters or at size, so buffer must
    // hold at least size bytes.
    for (std::size_t i = offset; i < size && i - offset < maxChars && buffer[i] != 0; ++i) {
        text.push_back(static_cast<char>(buffer[i]));
    }
    return text;
}

std::string PortLabelFromAdapterInfo(const uint8_t* buffer, std::size_t size) {
    return FieldText(buffer, size, kPortLabelOffset, kPortLabelMax);
}

std::string SerialFromBoardSummary(const uint8_t* buffer, std::size_t size) {
    return FieldText(buffer, size, kSerialOffset, kSerialMax);
}

// A serial "X12" gives "Board#X12"; an empty serial gives the prefix alone.
std::string BoardLabel(const std::string& serial) { return kBoardPrefix + serial; }

}  // namespace desk
