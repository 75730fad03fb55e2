/*
 * Turns a hardware test and its result code into one report line. Each test has a VerdictTable in
 * kTables, indexed by the test's enum value. verdict_line pads the table's label to kResultColumn
 * and appends the text that verdict_text picks: the test's own codes first, then the codes the two
 * loopback tests share, then the table's fallback text.
 */
#include "verdict_lines.h"

#include <span>

namespace cv {
namespace {

// One result code and the verdict text printed for it, line feed included.
struct CodeText {
    std::int32_t code;
    std::string_view text;
};

// A test's verdicts: its own codes first, then codes it shares with another
// test, then the text of every code not listed.
struct VerdictTable {
    std::string_view label;
    std::span<const CodeText> own;
    std::span<const CodeText> shared;
    // Fallback for any code found in neither list; for the flash test it is the mismatch text, so
    // every nonzero flash code reads as a mismatch.
    std::string_view other;
};

constexpr std::string_view kPassed = "PASSED\n";
constexpr std::string_view kUnknownError = "FAILED - Unknown error\n";

constexpr CodeText kControlRegisterTexts[] = {
    {0, kPassed},
    {-2, "FAILED - Phy error\n"},
    {-1, "FAILED - NIU Mode error\n"},
};

constexpr CodeText kFlashTexts[] = {{0, kPassed}};
// The blanks between "sector" and "and" are part of the text.
constexpr std::string_view kFlashMismatch =
    "FAILED - MD5 of the sector"
    "                                                                 "
    "and written flash didnt match.\n";

// Counts the blanks that follow the first `word`, so the assertion below catches any edit that
// changes the run of 65 blanks in the flash text.
constexpr std::size_t gap_after(std::string_view text, std::string_view word) {
    const std::size_t start = text.find(word) + word.size();
    return text.find_first_not_of(' ', start) - start;
}
static_assert(gap_after(kFlashMismatch, "sector") == 65);

constexpr CodeText kInterruptTexts[] = {
    {0, kPassed},
    {1, "FAILED\n"},
    {2, "NOT SUPPORTED\n"},
};

// Codes 0-8 of the two loopback tests; code 9 names the test.
constexpr CodeText kLoopbackTexts[] = {
    {0, kPassed},
    {1, "FAILED - Send queue Blocked\n"},
    {2, "FAILED - Rx packet not received\n"},
    {3, "FAILED - Low memory\n"},
    {4, "FAILED - Tx Queue error\n"},
    {5, "FAILED - Receiving incomplete data\n"},
    {6, "FAILED - packets receieved out of sequence\n"},
    {7, "FAILED - Data corruption seen\n"},
    {8, "FAILED - Packets missing\n"},
};
constexpr CodeText kInternalLoopbackTexts[] = {
    {9, "NOT SUPPORTED - Board does not support internal loopback \n"},
};
constexpr CodeText kExternalLoopbackTexts[] = {
    {9, "NOT SUPPORTED - Board does not support external loopback \n"},
};

constexpr CodeText kLinkTexts[] = {
    {0, kPassed},
    {1, "FAILED - Link is down\n"},
};

constexpr CodeText kLedTexts[] = {
    {0, kPassed},
    {1, "FAILED\n"},
    {2, "FAILED - Unknown PHY\n"},
    {3, "NOT SUPPORTED - Board does not support LED Test\n"},
};

// Indexed by HardwareTest.
const VerdictTable kTables[kHardwareTestCount] = {
    {.label = "CONTROL REGISTER TEST:", .own = kControlRegisterTexts, .shared = {}, .other = kUnknownError},
    {.label = "FLASH TEST:", .own = kFlashTexts, .shared = {}, .other = kFlashMismatch},
    {.label = "INTERRUPT TEST:", .own = kInterruptTexts, .shared = {}, .other = kUnknownError},
    {.label = "INTERNAL LOOPBACK TEST:", .own = kInternalLoopbackTexts, .shared = kLoopbackTexts,
     .other = kUnknownError},
    {.label = "EXTERNAL LOOPBACK TEST:", .own = kExternalLoopbackTexts, .shared = kLoopbackTexts,
     .other = kUnknownError},
    {.label = "LINK TEST:", .own = kLinkTexts, .shared = {}, .other = kUnknownError},
    {.label = "LED TEST:", .own = kLedTexts, .shared = {}, .other = kUnknownError},
};

// Relies on kTables listing its rows in the enumerators' order; reordering either side puts the
// wrong label and texts on a test.
const VerdictTable& table_of(HardwareTest test) { return kTables[static_cast<std::size_t>(test)]; }

// Linear scan that returns the first entry with `code`; an empty span, as in tables with no shared
// codes, yields nullptr.
const CodeText* find_code(std::span<const CodeText> texts, std::int32_t code) {
    for (const CodeText& entry : texts) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

// Own codes win over shared ones: internal loopback code 9 gives its own NOT SUPPORTED text, code
// 3 falls through to the shared Low memory text, and code 42 gets Unknown error.
std::string_view verdict_text(const VerdictTable& table, std::int32_t result) {
    const CodeText* entry = find_code(table.own, result);
    if (entry == nullptr) entry = find_code(table.shared, result);
    return entry != nullptr ? entry->text : table.other;
}

}  // namespace

std::string verdict_line(HardwareTest test, std::int32_t result) {
    const VerdictTable& table = table_of(test);
    std::string line(table.label);
    // Pads with blanks up to column 31, so "LINK TEST:" (10 characters) gets 21 blanks and every
    // verdict starts in the same column; every label here is shorter than 31.
    line.resize(kResultColumn, ' ');
    line += verdict_text(table, result);
    return line;
}

}  // namespace cv
