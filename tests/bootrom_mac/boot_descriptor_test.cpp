// Descriptor lines, descriptor files with their block selection, and the
// boot-ROM version text.
#include <gtest/gtest.h>

#include <string>

#include "boot_descriptor.h"
#include "bootrom_mac_fixture.h"
#include "session.h"

namespace cv {
namespace {

using bmtest::capture;
using bmtest::Output;

// One parse of a single line: the text, the result code, the record fields (checked only when the
// result is 0) and the exact error text.
struct LineCase {
    const char* name;
    std::string line;
    std::int32_t result;
    std::string token;     // name of the record (result 0)
    std::string value;     // value of the record (result 0)
    std::int32_t number;   // number of the record (result 0)
    std::string err;
};

class DescriptorLineTest : public testing::TestWithParam<LineCase> {};

// Each case runs on a new Session. Nothing may go to standard output, and a refused line leaves
// the record unchecked.
TEST_P(DescriptorLineTest, ParsesAsDocumented) {
    const LineCase& c = GetParam();
    Session session;
    TokenRecord record{};
    std::int32_t result = 0;
    const Output output = capture([&] { result = parse_descriptor_line(session, c.line.c_str(), record); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, c.err);
    if (c.result != 0) return;
    EXPECT_EQ(std::string(record.name), c.token);
    EXPECT_EQ(std::string(record.value), c.value);
    EXPECT_EQ(record.number, c.number);
}

// Padding for the length cases: "file=" plus 72 of these makes a 77-character line, which is
// accepted. "file=" plus 73 makes 78 and returns 10, with the message showing the first 77
// characters and then "...".
const std::string k77(77, 'x');

// Traced from the rows: a comment or an empty line gives 32. Numbers take 0x, 0X and leading-0
// prefixes and a sign; 4294967295 comes back as -1, while 4294967296 is refused. A blank after '='
// is skipped for the number but kept in the value. A blank or upper-case letter in the name, an
// unknown name or a missing '=' is refused with a message echoing the line, so a line ending in a
// line feed shows two. Trailing blanks or letters, an empty number, or a carriage return after a
// number are refused silently with 31.
INSTANTIATE_TEST_SUITE_P(
    Lines, DescriptorLineTest,
    testing::Values(
        LineCase{"Comment", "# boot ROM 2.1.7\n", 32, "", "", 0, ""},
        LineCase{"EmptyLine", "\n", 32, "", "", 0, ""},
        LineCase{"EmptyLineWithCarriageReturn", "\r\n", 31, "", "", 0, "invalid line: \r\n\n"},
        LineCase{"NumberWithCarriageReturn", "brdtype=11\r\n", 31, "", "", 0, ""},
        LineCase{"BoardTypeDecimal", "brdtype=11\n", 0, "brdtype", "11", 11, ""},
        LineCase{"BoardTypeHex", "brdtype=0x0B\n", 0, "brdtype", "0x0B", 11, ""},
        LineCase{"BoardTypeOctal", "brdtype=013\n", 0, "brdtype", "013", 11, ""},
        LineCase{"AddressUpperHexPrefix", "addr=0X8000\n", 0, "addr", "0X8000", 0x8000, ""},
        LineCase{"AddressNegative", "addr=-0x10\n", 0, "addr", "-0x10", -16, ""},
        LineCase{"AddressAllOnes", "addr=4294967295\n", 0, "addr", "4294967295", -1, ""},
        LineCase{"AddressBeyond32Bits", "addr=4294967296\n", 31, "", "", 0, ""},
        LineCase{"BlankBeforeNumberSkipped", "addr= 0x100\n", 0, "addr", " 0x100", 0x100, ""},
        LineCase{"BlankInNameRefused", "addr =0x100\n", 31, "", "", 0, "invalid line: addr =0x100\n\n"},
        LineCase{"TrailingBlankAfterNumber", "addr=0x100 \n", 31, "", "", 0, ""},
        LineCase{"TrailingLetters", "addr=0x100g\n", 31, "", "", 0, ""},
        LineCase{"EmptyNumber", "addr=\n", 31, "", "", 0, ""},
        LineCase{"VersionText", "version=2.1.7\n", 0, "version", "2.1.7", 0, ""},
        LineCase{"ValueAfterLastEquals", "file=a=b.bin\n", 0, "file", "b.bin", 0, ""},
        LineCase{"BlanksKeptInValue", "file= boot.bin \n", 0, "file", " boot.bin ", 0, ""},
        LineCase{"LastLineWithoutLineFeed", "file=boot.bin", 0, "file", "boot.bin", 0, ""},
        LineCase{"UpperCaseName", "Version=1.2.3\n", 31, "", "", 0, "invalid line: Version=1.2.3\n\n"},
        LineCase{"UnknownName", "image=boot.bin\n", 31, "", "", 0, "invalid line: image=boot.bin\n\n"},
        LineCase{"NoEquals", "boot.bin\n", 31, "", "", 0, "invalid line: boot.bin\n\n"},
        LineCase{"NoEqualsOnTheLastLine", "boot.bin", 31, "", "", 0, "invalid line: boot.bin\n"},
        LineCase{"LongestLine", "file=" + k77.substr(5) + "\n", 0, "file", k77.substr(5), 0, ""},
        LineCase{"TooLongWithLineFeed", "file=" + k77.substr(4) + "\n", 10, "", "", 0,
                 "line too long (at most 77 characters): file=" + k77.substr(4, 72) + "...\n"},
        LineCase{"TooLongWithoutLineFeed", std::string(79, 'y'), 10, "", "", 0,
                 "line too long (at most 77 characters): " + std::string(77, 'y') + "...\n"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// ---- read_descriptor ----------------------------------------------------------

class DescriptorFileTest : public bmtest::BootMacTest {
protected:
    // Writes text to boot.txt and reads it back for board_type into block_, which every call
    // reuses. The read for type 13 finding no records shows that each read starts the block empty.
    std::int32_t read(const std::string& text, std::uint32_t board_type, Output* output = nullptr) {
        bmtest::write_text("boot.txt", text);
        std::int32_t result = 0;
        const Output o = capture([&] { result = read_descriptor(session_, "boot.txt", board_type, block_); });
        if (output != nullptr) *output = o;
        return result;
    }
    // Joins the collected records as name=value in order, so the expected strings check both which
    // records were kept and their order.
    std::string names() const {
        std::string text;
        for (std::size_t i = 0; i < block_.count; ++i)
            text += std::string(block_.records[i].name) + "=" + block_.records[i].value + ";";
        return text;
    }
    DescriptorBlock block_;
};

// Records are kept from a brdtype line matching the board type onward. 0xB matches 11 just as 11
// does, so its lines join the same block. The version line before any brdtype and the blocks for
// 12 and 10 are left out.
TEST_F(DescriptorFileTest, CollectsOnlyTheBlockOfTheBoardType) {
    const std::string text =
        "# two boards\n"
        "version=9.9.9\n"
        "brdtype=12\n"
        "version=1.0.0\n"
        "addr=0x0\n"
        "file=twin.bin\n"
        "\n"
        "brdtype=11\n"
        "version=2.1.7\n"
        "addr=0x0\n"
        "file=boot.bin\n"
        "brdtype=0xB\n"
        "addr=0x8000\n"
        "file=init.bin\n"
        "brdtype=10\n"
        "addr=0x0\n"
        "file=four.bin\n";
    Output output;
    ASSERT_EQ(read(text, 11, &output), 0);
    EXPECT_EQ(output.out + output.err, "");
    EXPECT_EQ(names(),
              "brdtype=11;version=2.1.7;addr=0x0;file=boot.bin;brdtype=0xB;addr=0x8000;file=init.bin;");
    // Each record's number is its parsed value: brdtype=11 gives 11 and the second addr gives
    // 0x8000, while a version record keeps 0.
    EXPECT_EQ(block_.records[0].number, 11);
    EXPECT_EQ(block_.records[5].number, 0x8000);
    EXPECT_EQ(block_.records[1].number, 0);

    // Finding no block for type 13 is not a read error: the result is 0 with an empty block.
    ASSERT_EQ(read(text, 13), 0);
    EXPECT_EQ(block_.count, 0u);
}

// A bad line refuses the file even inside another board's block. Carriage-return line ends and an
// over-long line give 31 here, although the line parser alone returns 10 for the long line.
TEST_F(DescriptorFileTest, ARefusedLineAnywhereRefusesTheFile) {
    Output output;
    EXPECT_EQ(read("brdtype=11\nversion=2.1.7\nbrdtype=12\nbogus line\n", 11, &output), 31);
    EXPECT_EQ(output.err, "invalid line: bogus line\n\n");
    EXPECT_EQ(read("brdtype=11\r\nversion=2.1.7\r\naddr=0x0\r\nfile=boot.bin\r\n", 11, &output), 31);
    EXPECT_EQ(read("brdtype=11\n" + std::string(100, '#') + "\n", 11, &output), 31);
    EXPECT_EQ(output.err.substr(0, 39), "line too long (at most 77 characters): ");
}

// brdtype and version plus nine addr/file pairs make exactly 20 records; one more addr in the same
// block is refused with 31.
TEST_F(DescriptorFileTest, TwentyRecordsFitAndTheTwentyFirstIsRefused) {
    std::string text = "brdtype=11\nversion=2.1.7\n";
    for (int i = 0; i < 9; ++i) text += "addr=0x" + std::to_string(i) + "00\nfile=f" + std::to_string(i) + ".bin\n";
    ASSERT_EQ(read(text, 11), 0);
    EXPECT_EQ(block_.count, 20u);
    // Lines of other blocks do not count.
    EXPECT_EQ(read(text + "brdtype=12\naddr=0x0\nfile=x.bin\n", 11), 0);

    Output output;
    EXPECT_EQ(read(text + "addr=0x900\n", 11, &output), 31);
    EXPECT_EQ(output.err, "Too many lines in the block of board type 11 in boot.txt (at most 20)\n");
}

// A descriptor that cannot be opened gives 16, and the message names the file.
TEST_F(DescriptorFileTest, MissingFile) {
    std::int32_t result = 0;
    const Output output = capture([&] { result = read_descriptor(session_, "absent.txt", 11, block_); });
    EXPECT_EQ(result, 16);
    EXPECT_EQ(output.err, "Cannot open absent.txt for reading\n");
}

// ---- parse_bootrom_version ----------------------------------------------------

struct VersionCase {
    // word is checked only when result is 0; err must match in every case.
    const char* name;
    const char* text;
    std::int32_t result;
    std::uint32_t word;
    std::string err;
};

class BootRomVersionTest : public testing::TestWithParam<VersionCase> {};

// On success the three fields come back packed into one 32-bit value through word().
TEST_P(BootRomVersionTest, ParsesAsDocumented) {
    const VersionCase& c = GetParam();
    Session session;
    BootRomVersion version;
    std::int32_t result = 0;
    const Output output = capture([&] { result = parse_bootrom_version(session, c.text, version); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(output.err, c.err);
    if (c.result == 0) {
        EXPECT_EQ(version.word(), c.word);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BootRomVersionTest,
    testing::Values(
        VersionCase{"Plain", "2.1.7", 0, 0x00070102, ""},
        VersionCase{"Largest", "255.255.65535", 0, 0xFFFFFFFF, ""},
        VersionCase{"FourFieldsUseTheLastThree", "1.2.3.4", 0, 0x00040301, ""},
        VersionCase{"EmptyMinor", "2..7", 0, 0x00070002, ""},
        VersionCase{"LettersReadAsZero", "a.b.c", 0, 0, ""},
        VersionCase{"LeadingNumbersOnly", "3rc.1x.9\r", 0, 0x00090103, ""},
        VersionCase{"FifteenCharacters", "000002.00001.07", 0, 0x00070102, ""},
        VersionCase{"TwoFields", "2.1", 29, 0, ""},
        VersionCase{"NoDot", "217", 29, 0, ""},
        VersionCase{"DotAtTheStart", ".1.7", 29, 0, ""},
        VersionCase{"Empty", "", 29, 0, ""},
        VersionCase{"SixteenCharacters", "0000002.00001.07", 29, 0,
                    "Version text 0000002.00001.07 is longer than 15 characters\n"},
        VersionCase{"MajorTooLarge", "256.1.7", 29, 0,
                    "Version 256.1.7 does not fit major.minor.build (at most 255.255.65535)\n"},
        VersionCase{"BuildTooLarge", "2.1.65536", 29, 0,
                    "Version 2.1.65536 does not fit major.minor.build (at most 255.255.65535)\n"},
        VersionCase{"Negative", "2.-1.7", 29, 0,
                    "Version 2.-1.7 does not fit major.minor.build (at most 255.255.65535)\n"}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cv
