// Texts taken from the records the library fills: the port label of the
// adapter-information record and the board serial number of the board
// summary record. One character per byte, up to the first zero byte within
// the field's width. Window-free.
#ifndef ADAPTERDESK_RECORD_LABELS_H
#define ADAPTERDESK_RECORD_LABELS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace desk {

constexpr std::size_t kAdapterInfoBufferSize = 1024;
constexpr std::size_t kBoardInfoBufferSize = 2048;     // caInfo
constexpr std::size_t kBoardSummaryBufferSize = 1024;  // caCorvelInfo

// Text of at most maxChars bytes at offset, stopping at the first zero byte
// and at the end of the buffer.
std::string FieldText(const uint8_t* buffer, std::size_t size, std::size_t offset, std::size_t maxChars);

// Port label (sFriendlyName): offset 8 of the adapter-information record.
std::string PortLabelFromAdapterInfo(const uint8_t* buffer, std::size_t size);
// Board serial number: offset 0 of the board summary record.
std::string SerialFromBoardSummary(const uint8_t* buffer, std::size_t size);
// "Board#" followed by the serial number.
std::string BoardLabel(const std::string& serial);

}  // namespace desk

#endif
