// The verdict line of every test for every result code it names, and for
// codes it does not name; the report's fixed lines.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "verdict_lines.h"

namespace cv {
namespace {

using T = HardwareTest;

// One row of the table: `name` becomes the suffix of the generated test name, so each must be
// unique and made only of letters, digits or underscores; `line` is the whole expected output,
// padding and trailing newline included.
struct VerdictCase {
    const char* name;
    HardwareTest test;
    std::int32_t code;
    const char* line;
};

class VerdictLineTest : public testing::TestWithParam<VerdictCase> {};

// The comparison covers the entire string, so any change to a label's padding, a message's wording
// or the final newline fails the matching rows.
TEST_P(VerdictLineTest, IsTheLineOfItsCode) {
    const VerdictCase& c = GetParam();
    EXPECT_EQ(verdict_line(c.test, c.code), c.line);
}

// Built at run time because the flash failure message has 65 blanks in its middle. It is defined
// before kVerdictCases in this file, so it is initialised first, and the c_str() pointers the
// table takes from it refer to a live string for the whole run.
const std::string kFlashFailed =
    "FLASH TEST:                    FAILED - MD5 of the sector" + std::string(65, ' ') +
    "and written flash didnt match.\n";

// For each test the rows give every code that has its own message, then codes just outside that
// set on both sides, which fall back to "FAILED - Unknown error": for the control register -2 and
// -1 are named while 1 and -3 are not, and the loopback rows end with 10, -1 and an int32 extreme.
// Flash has one failure line, expected for both 13 and -1. The two loopback tests share each
// message apart from the label and code 9's board sentence.
const VerdictCase kVerdictCases[] = {
    {"ControlRegisterPassed", T::kControlRegister, 0, "CONTROL REGISTER TEST:         PASSED\n"},
    {"ControlRegisterPhy", T::kControlRegister, -2, "CONTROL REGISTER TEST:         FAILED - Phy error\n"},
    {"ControlRegisterNiu", T::kControlRegister, -1, "CONTROL REGISTER TEST:         FAILED - NIU Mode error\n"},
    {"ControlRegister1", T::kControlRegister, 1, "CONTROL REGISTER TEST:         FAILED - Unknown error\n"},
    {"ControlRegisterMinus3", T::kControlRegister, -3, "CONTROL REGISTER TEST:         FAILED - Unknown error\n"},

    {"FlashPassed", T::kFlash, 0, "FLASH TEST:                    PASSED\n"},
    {"FlashMismatch", T::kFlash, 13, kFlashFailed.c_str()},
    {"FlashMinus1", T::kFlash, -1, kFlashFailed.c_str()},

    {"InterruptPassed", T::kInterrupt, 0, "INTERRUPT TEST:                PASSED\n"},
    {"InterruptFailed", T::kInterrupt, 1, "INTERRUPT TEST:                FAILED\n"},
    {"InterruptNotSupported", T::kInterrupt, 2, "INTERRUPT TEST:                NOT SUPPORTED\n"},
    {"Interrupt3", T::kInterrupt, 3, "INTERRUPT TEST:                FAILED - Unknown error\n"},
    {"InterruptMinus1", T::kInterrupt, -1, "INTERRUPT TEST:                FAILED - Unknown error\n"},

    {"Internal0", T::kInternalLoopback, 0, "INTERNAL LOOPBACK TEST:        PASSED\n"},
    {"Internal1", T::kInternalLoopback, 1, "INTERNAL LOOPBACK TEST:        FAILED - Send queue Blocked\n"},
    {"Internal2", T::kInternalLoopback, 2, "INTERNAL LOOPBACK TEST:        FAILED - Rx packet not received\n"},
    {"Internal3", T::kInternalLoopback, 3, "INTERNAL LOOPBACK TEST:        FAILED - Low memory\n"},
    {"Internal4", T::kInternalLoopback, 4, "INTERNAL LOOPBACK TEST:        FAILED - Tx Queue error\n"},
    {"Internal5", T::kInternalLoopback, 5, "INTERNAL LOOPBACK TEST:        FAILED - Receiving incomplete data\n"},
    {"Internal6", T::kInternalLoopback, 6,
     "INTERNAL LOOPBACK TEST:        FAILED - packets receieved out of sequence\n"},
    {"Internal7", T::kInternalLoopback, 7, "INTERNAL LOOPBACK TEST:        FAILED - Data corruption seen\n"},
    {"Internal8", T::kInternalLoopback, 8, "INTERNAL LOOPBACK TEST:        FAILED - Packets missing\n"},
    {"Internal9", T::kInternalLoopback, 9,
     "INTERNAL LOOPBACK TEST:        NOT SUPPORTED - Board does not support internal loopback \n"},
    {"Internal10", T::kInternalLoopback, 10, "INTERNAL LOOPBACK TEST:        FAILED - Unknown error\n"},
    {"InternalMinus1", T::kInternalLoopback, -1, "INTERNAL LOOPBACK TEST:        FAILED - Unknown error\n"},
    {"InternalMinimum", T::kInternalLoopback, INT32_MIN, "INTERNAL LOOPBACK TEST:        FAILED - Unknown error\n"},

    {"External0", T::kExternalLoopback, 0, "EXTERNAL LOOPBACK TEST:        PASSED\n"},
    {"External1", T::kExternalLoopback, 1, "EXTERNAL LOOPBACK TEST:        FAILED - Send queue Blocked\n"},
    {"External2", T::kExternalLoopback, 2, "EXTERNAL LOOPBACK TEST:        FAILED - Rx packet not received\n"},
    {"External3", T::kExternalLoopback, 3, "EXTERNAL LOOPBACK TEST:        FAILED - Low memory\n"},
    {"External4", T::kExternalLoopback, 4, "EXTERNAL LOOPBACK TEST:        FAILED - Tx Queue error\n"},
    {"External5", T::kExternalLoopback, 5, "EXTERNAL LOOPBACK TEST:        FAILED - Receiving incomplete data\n"},
    {"External6", T::kExternalLoopback, 6,
     "EXTERNAL LOOPBACK TEST:        FAILED - packets receieved out of sequence\n"},
    {"External7", T::kExternalLoopback, 7, "EXTERNAL LOOPBACK TEST:        FAILED - Data corruption seen\n"},
    {"External8", T::kExternalLoopback, 8, "EXTERNAL LOOPBACK TEST:        FAILED - Packets missing\n"},
    {"External9", T::kExternalLoopback, 9,
     "EXTERNAL LOOPBACK TEST:        NOT SUPPORTED - Board does not support external loopback \n"},
    {"External10", T::kExternalLoopback, 10, "EXTERNAL LOOPBACK TEST:        FAILED - Unknown error\n"},
    {"ExternalMinus1", T::kExternalLoopback, -1, "EXTERNAL LOOPBACK TEST:        FAILED - Unknown error\n"},
    {"ExternalMaximum", T::kExternalLoopback, INT32_MAX, "EXTERNAL LOOPBACK TEST:        FAILED - Unknown error\n"},

    {"LinkPassed", T::kLink, 0, "LINK TEST:                     PASSED\n"},
    {"LinkDown", T::kLink, 1, "LINK TEST:                     FAILED - Link is down\n"},
    {"Link2", T::kLink, 2, "LINK TEST:                     FAILED - Unknown error\n"},
    {"LinkMinus1", T::kLink, -1, "LINK TEST:                     FAILED - Unknown error\n"},

    {"LedPassed", T::kLed, 0, "LED TEST:                      PASSED\n"},
    {"LedFailed", T::kLed, 1, "LED TEST:                      FAILED\n"},
    {"LedUnknownPhy", T::kLed, 2, "LED TEST:                      FAILED - Unknown PHY\n"},
    {"LedNotSupported", T::kLed, 3,
     "LED TEST:                      NOT SUPPORTED - Board does not support LED Test\n"},
    {"Led4", T::kLed, 4, "LED TEST:                      FAILED - Unknown error\n"},
    {"LedMinus1", T::kLed, -1, "LED TEST:                      FAILED - Unknown error\n"},
};

// Each instance is named after its row, e.g. Table/VerdictLineTest.IsTheLineOfItsCode/FlashMinus1.
INSTANTIATE_TEST_SUITE_P(Table, VerdictLineTest, testing::ValuesIn(kVerdictCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The text after the label starts in the result column, behind blanks only.
void expect_result_column(const std::string& line) {
    // ASSERT rather than EXPECT, so the subscripts below never read past the end; a failed ASSERT
    // returns from this helper only, and the calling loop goes on with the next code.
    ASSERT_GT(line.size(), kResultColumn) << line;
    EXPECT_EQ(line[kResultColumn - 1], ' ') << line;
    EXPECT_NE(line[kResultColumn], ' ') << line;
    // With no colon, find() gives npos, which the next ASSERT rejects.
    const std::size_t label_end = line.find(':');
    ASSERT_LT(label_end, kResultColumn) << line;
    // The first non-blank after the colon must sit exactly at the result column, so only blanks
    // may separate label and verdict. In the table the verdict starts at index 31: "CONTROL
    // REGISTER TEST:" is 22 characters and nine blanks follow it.
    EXPECT_EQ(line.find_first_not_of(' ', label_end + 1), kResultColumn) << line;
}

// Each test in kRunOrder is checked for the 16 codes -3 through 12, the named codes and unnamed
// ones around them, so a fallback line cannot break the alignment either.
TEST(VerdictLines, EveryLineStartsItsVerdictInTheResultColumn) {
    for (HardwareTest test : kRunOrder) {
        for (std::int32_t code = -3; code <= 12; ++code) {
            // Tags any failure with the code; the line itself is streamed by the helper's
            // assertions.
            SCOPED_TRACE(code);
            expect_result_column(verdict_line(test, code));
        }
    }
}

TEST(VerdictLines, HeaderAndRule) {
    // The word "result" of the header must sit in the same column every verdict starts in.
    EXPECT_EQ(kReportHeader.find("result"), kResultColumn);
    // The rule under the header is 38 dashes and a newline.
    EXPECT_EQ(std::string(kReportRule), std::string(38, '-') + "\n");
}

}  // namespace
}  // namespace cv
