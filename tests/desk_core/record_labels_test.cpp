// Texts taken from the library's records: bounded by the field width, the
// first zero byte and the buffer's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter_scan.h"
#include "record_fields.h"

namespace {

using desk::narrow_bytes;
using desk::widen_bytes;

// The name begins at byte 8 and ends at the first zero byte, so the X placed after that zero does
// not become part of the label.
TEST(RecordLabels, PortLabelStartsAtOffsetEightAndStopsAtZero) {
    std::vector<uint8_t> info(desk::kAdapterInfoBufferSize, 0);
    const std::string name = "Corvel 10G Fiber Network Adapter";
    std::copy(name.begin(), name.end(), info.begin() + 8);
    info[8 + name.size() + 1] = 'X';  // after the terminator: ignored
    EXPECT_EQ(desk::port_label_from_adapter_info(info.data(), info.size()), name);
}

// With no zero byte, the port label stops at 255 characters and the serial at 32. A 12-byte buffer
// gives only the 4 bytes after offset 8.
TEST(RecordLabels, FieldsAreCutAtTheirWidthAndAtTheBufferEnd) {
    std::vector<uint8_t> info(desk::kAdapterInfoBufferSize, 'a');
    EXPECT_EQ(desk::port_label_from_adapter_info(info.data(), info.size()).size(), 255u);
    std::vector<uint8_t> summary(desk::kBoardSummaryBufferSize, 'S');
    EXPECT_EQ(desk::serial_from_board_summary(summary.data(), summary.size()).size(), 32u);
    std::vector<uint8_t> shortInfo(12, 'b');
    EXPECT_EQ(desk::port_label_from_adapter_info(shortInfo.data(), shortInfo.size()), "bbbb");
}

// Each byte becomes one character with the same code, bytes above 0x7F included. Narrowing turns a
// character above 0xFF into '?'.
TEST(RecordLabels, BytesAreCharactersOneToOne) {
    const uint8_t summary[] = {'M', 0xE9, 0x80, 0};
    const std::string serial = desk::serial_from_board_summary(summary, sizeof(summary));
    EXPECT_EQ(desk::board_label_for(serial), "Board#M\xE9\x80");
    EXPECT_EQ(widen_bytes(serial), std::wstring(L"M\u00E9\u0080"));
    EXPECT_EQ(narrow_bytes(L"M\u00E9\u0100"), "M\xE9?");
}

}  // namespace
