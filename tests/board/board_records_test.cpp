// Decoders of the board records: board types, serial validity, versions,
// MAC slots, cache status and chip revision.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board_records.h"
#include "session.h"

namespace {

using cv::UserAreaRecord;

// The six board types of the table, each with its port count and name.
TEST(BoardTypeTable, NamesAndPortCountsOfEveryRow) {
    struct Row {
        std::uint32_t code;
        int ports;
        const char* name;
    };
    const Row rows[] = {
        {15, 1, "10G Cable"}, {14, 2, "10G Blade B"}, {13, 2, "10G Blade A"},
        {11, 1, "10G Fiber"}, {10, 4, "Four 1G"},     {12, 2, "Twin 1G"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(cv::board_port_count(row.code), row.ports);
        EXPECT_STREQ(cv::board_type_name(row.code), row.name);
    }
}

// Codes next to the table's range 10 to 15, plus 0 and all ones: no row is found, the port count
// is 0 and the name is "Unknown".
TEST(BoardTypeTable, CodesOutsideTheTableAreUnknownWithoutPorts) {
    for (std::uint32_t code : {0u, 7u, 9u, 16u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(cv::find_board_type(code), nullptr);
        EXPECT_EQ(cv::board_port_count(code), 0);
        EXPECT_STREQ(cv::board_type_name(code), "Unknown");
    }
}

UserAreaRecord user_area_with_serial(const std::vector<std::uint8_t>& bytes) {
    UserAreaRecord record{};
    // Filling the whole field with 'A' first means a case without a NUL reads 'A's to the field's
    // end rather than zeros; the case's bytes must not be longer than the field.
    std::memset(record.data() + cv::kUaSerialNumber, 0x41, cv::kSerialNumberSize);
    std::memcpy(record.data() + cv::kUaSerialNumber, bytes.data(), bytes.size());
    return record;
}

std::vector<std::uint8_t> text_bytes(const std::string& text, bool nul) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // `nul` adds the terminating zero byte; without it the text runs straight into the fill.
    if (nul) bytes.push_back(0);
    return bytes;
}

struct SerialCase {
    const char* label;
    std::vector<std::uint8_t> bytes;  // the rest of the field holds 'A'
    bool valid;
    const char* text;
};

class SerialValidity : public testing::TestWithParam<SerialCase> {};

// A serial is valid only when a NUL ends it inside the field and every byte before it is
// printable: 31 '~' plus NUL passes, 32 'Z' without NUL does not, nor do 0x01, 0x7F or an erased
// 0xFF field; an empty text and blanks count as valid. serial_text gives "INVALID" for each
// invalid field.
TEST_P(SerialValidity, ValidOnlyWithPrintableTextEndedWithinTheField) {
    const UserAreaRecord record = user_area_with_serial(GetParam().bytes);
    EXPECT_EQ(cv::serial_is_valid(record), GetParam().valid);
    EXPECT_EQ(cv::serial_text(record), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Serials, SerialValidity,
    testing::Values(
        SerialCase{"FourPrintable", text_bytes("AB12", true), true, "AB12"},
        SerialCase{"Empty", text_bytes("", true), true, ""},
        SerialCase{"ThirtyOnePrintable", text_bytes(std::string(31, '~'), true), true,
                   "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"},
        SerialCase{"ThirtyTwoPrintableNoNul", text_bytes(std::string(32, 'Z'), false), false, "INVALID"},
        SerialCase{"ControlByteBeforeNul", {'M', 'X', 0x01, '7', 0}, false, "INVALID"},
        SerialCase{"HighByteBeforeNul", {'M', 0x7F, 0}, false, "INVALID"},
        SerialCase{"ErasedField", std::vector<std::uint8_t>(32, 0xFF), false, "INVALID"},
        SerialCase{"BlankIsPrintable", text_bytes(" x ", true), true, " x "}),
    [](const testing::TestParamInfo<SerialCase>& info) { return std::string(info.param.label); });

// The low byte is the major, the next byte the minor and the high 16 bits the sub version, here
// 0x04D2 = 1234; all ones gives the largest value of each part.
TEST(VersionWord, BytesMajorMinorAndLittleEndianSub) {
    // Flash bytes 03 04 D2 04.
    const cv::Version v = cv::decode_version(0x04D20403);
    EXPECT_EQ(v.major, 3u);
    EXPECT_EQ(v.minor, 4u);
    EXPECT_EQ(v.sub, 1234u);
    EXPECT_EQ(cv::version_text(0x04D20403), "3.4.1234");
    EXPECT_EQ(cv::version_text(0xFFFFFFFF), "255.255.65535");
}

// Ports 0 and 3 read slots at 0x418 and 0x430; a slot's six bytes come out reversed, so 55 44 33
// 22 11 00 gives 00:11:22:33:44:55, and an all-zero slot, as port 1's here, gives the zero
// address.
TEST(MacSlot, SlotBytesAreReversedAndEachPortHasItsSlot) {
    UserAreaRecord record{};
    const std::uint8_t slot[6] = {0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
    std::memcpy(record.data() + 0x418, slot, 6);
    std::memcpy(record.data() + 0x430, slot, 6);
    record[0x430] = 0xAB;  // port 3's last byte

    const cv::MacAddress port0 = cv::mac_from_slot(record, 0);
    EXPECT_EQ(port0, (cv::MacAddress{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(cv::mac_hex_text(port0), "001122334455");
    EXPECT_EQ(cv::mac_hex_text(cv::mac_from_slot(record, 3)), "0011223344AB");
    EXPECT_EQ(cv::mac_from_slot(record, 1), cv::MacAddress{});
}

TEST(MacSlot, PrintsUpperCaseHexWithColonsAndOneTrailingBlank) {
    // Flushing before the capture keeps earlier buffered output out of it, and flushing after
    // print_mac_bytes puts its text in before it is read back.
    std::fflush(stdout);
    cv::Session session;
    testing::internal::CaptureStdout();
    cv::print_mac_bytes(session, {0x00, 0x11, 0x22, 0x3a, 0xbc, 0xff});
    std::fflush(stdout);
    // Digits are upper case, bytes joined by colons, and one blank follows the last byte, with no
    // newline.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "00:11:22:3A:BC:FF ");
}

// The code combines whether the check field is non-zero with control bit 3 (0x8): non-zero and
// clear gives 0, non-zero and set 1, zero and set 2, zero and clear 3. Any non-zero check counts,
// even 0x80000000.
TEST(CacheStatus, CodeFromCheckFieldAndDisableBit) {
    struct Row {
        std::uint32_t check;
        std::uint32_t control;
        std::uint32_t code;
        const char* text;
    };
    const Row rows[] = {
        {1, 0x0, 0, "OK, Enabled"},
        {0x80000000, 0xFFFFFFF7, 0, "OK, Enabled"},  // only bit 3 counts
        {5, 0x8, 1, "OK, But DISABLED!"},
        {0, 0x8, 2, "NOT OK, Disabled"},
        {0, 0x0, 3, "NOT OK, but ENABLED! DANGER!!!"},
        {0, 0x7, 3, "NOT OK, but ENABLED! DANGER!!!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.check << "/" << row.control);
        const std::uint32_t code = cv::cache_status_code(row.check, row.control);
        EXPECT_EQ(code, row.code);
        EXPECT_STREQ(cv::cache_status_text(code), row.text);
    }
}

// Only the register's low four bits choose the revision: 0 is A0, 3 B0, 4 C0; 2 reads A2 only with
// qualifier 3 and A1 otherwise, 5 reads C1 with qualifier 3; 1, 6 and 0xF are "Unknown". 0x12 has
// low bits 2.
TEST(ChipRevision, TextByLowFourBitsAndQualifier) {
    struct Row {
        std::uint32_t reg;
        std::uint32_t qualifier;
        const char* text;
    };
    const Row rows[] = {
        {0, 0, "A0"},       {2, 3, "A2"},       {2, 0, "A1"},      {2, 4, "A1"},
        {3, 0, "B0"},       {4, 0, "C0"},       {5, 3, "C1"},      {0x12, 3, "A2"},  // high bits ignored
        {1, 3, "Unknown"},  {6, 0, "Unknown"},  {0xF, 0, "Unknown"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.reg << "/" << row.qualifier);
        EXPECT_STREQ(cv::chip_revision_text(row.reg, row.qualifier), row.text);
    }
}

TEST(StoreText, FillsTheFieldAndNeverWritesPastIt) {
    std::array<std::uint8_t, 12> record;
    record.fill(0xEE);
    // The four-byte field at offset 4 gets "Unk" and a NUL: the text is cut so the field's last
    // byte stays zero, and bytes 3 and 8 on either side keep their 0xEE.
    cv::store_text(record, 4, 4, "Unknown");
    EXPECT_EQ(std::memcmp(record.data() + 4, "Unk\0", 4), 0);
    EXPECT_EQ(record[3], 0xEE);
    EXPECT_EQ(record[8], 0xEE);

    // A shorter text fills the rest of the field with zeros, here two of them.
    cv::store_text(record, 4, 4, "B0");
    EXPECT_EQ(std::memcmp(record.data() + 4, "B0\0\0", 4), 0);
    EXPECT_EQ(record[8], 0xEE);
}

TEST(RecordWords, FlashWordsLieAsLittleEndianBytes) {
    const std::uint32_t words[2] = {0x04030201, 0x0000000B};
    std::array<std::uint8_t, 8> bytes{};
    // Each word is laid out least significant byte first, so 0x04030201 becomes 01 02 03 04;
    // record_u32 reads a word back from a byte offset, 4 here.
    cv::words_to_bytes(words, bytes);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 0x0B, 0, 0, 0}));
    EXPECT_EQ(cv::record_u32(bytes, 4), 0x0Bu);
}

}  // namespace
