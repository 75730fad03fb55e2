// The test report against the simulated adapter: run order, verdicts per
// port, the external loopback dialogue, transport failures and the flash
// check.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runner_fixture.h"
#include "session.h"
#include "test_runner.h"

namespace cv::runnertest {
namespace {

using T = HardwareTest;

// Printed around the report only when something is selected; the blank line at the start belongs
// to the header.
const std::string kReportStart =
    "\nNote: While running diagnostics tests, your network traffic will be interrupted.\n"
    "Corvel Device Test             result\n"
    "--------------------------------------\n";
const std::string kReportEnd =
    "--------------------------------------\n"
    "Test Completed\n";
// The two external loopback prompts. Each one is followed by exactly one console read.
const std::string kInsertPrompt =
    "*** Disconnect network cable, insert loopback plug ****\n"
    "*** Press enter key when done ****\n";
const std::string kRemovePrompt =
    "*** Remove loopback plug, reconnect network cable ****\n"
    "*** Press enter key when done ****\n";

// Lets a brace list be compared with sent_tests() without spelling out the vector type.
std::vector<std::uint32_t> ids(std::initializer_list<std::uint32_t> list) { return list; }

class TestReport : public RunnerTest {
protected:
    // Board type 11 is the one the dialogue table calls fiber, which shows both loopback prompts
    // when the test passes.
    void SetUp() override { start(11); }
    void report(const TestSelection& tests) {
        captured([&] {
            run_test_report(session(), tests);
            return 0;
        });
    }
};

// The report order is fixed: external loopback sits between internal loopback and link, with both
// prompts before its verdict. The ids 8, 11, 12, 13, 15, 14 follow that order with no flash
// request, and the two newlines answer the two prompts.
TEST_F(TestReport, AllTestsPassInTheFixedOrder) {
    type_at_console("\n\n");
    report(TestSelection::all());
    EXPECT_EQ(output().out, kReportStart +
                                "CONTROL REGISTER TEST:         PASSED\n"
                                "FLASH TEST:                    PASSED\n"
                                "INTERRUPT TEST:                PASSED\n"
                                "INTERNAL LOOPBACK TEST:        PASSED\n" +
                                kInsertPrompt + kRemovePrompt +
                                "EXTERNAL LOOPBACK TEST:        PASSED\n"
                                "LINK TEST:                     PASSED\n"
                                "LED TEST:                      PASSED\n" +
                                kReportEnd);
    EXPECT_EQ(output().err, "");
    EXPECT_EQ(sent_tests(), ids({8, 11, 12, 13, 15, 14}));
    EXPECT_EQ(console_reads(), 2u);
}

TEST_F(TestReport, EmptySelectionPrintsAndSendsNothing) {
    report(TestSelection{});
    EXPECT_EQ(output().out, "");
    EXPECT_EQ(output().err, "");
    EXPECT_EQ(rig().request_count(), 0u);
}

TEST_F(TestReport, FailuresOfThePortDoNotStopTheRun) {
    // The message depends on both the test and the code. NOT SUPPORTED comes from 2 for interrupt,
    // 9 for external loopback and 3 for LED. Because external loopback is not supported, only the
    // insert prompt appears, so a single newline suffices.
    const std::pair<std::uint32_t, std::int32_t> results[] = {{8, -2}, {11, 2}, {12, 6}, {13, 9}, {15, 1}, {14, 3}};
    for (auto [id, code] : results) port().set_result(id, code);
    type_at_console("\n");
    report(TestSelection::all());
    EXPECT_EQ(output().out, kReportStart +
                                "CONTROL REGISTER TEST:         FAILED - Phy error\n"
                                "FLASH TEST:                    PASSED\n"
                                "INTERRUPT TEST:                NOT SUPPORTED\n"
                                "INTERNAL LOOPBACK TEST:        FAILED - packets receieved out of sequence\n" +
                                kInsertPrompt +
                                "EXTERNAL LOOPBACK TEST:        NOT SUPPORTED - Board does not support external "
                                "loopback \n"
                                "LINK TEST:                     FAILED - Link is down\n"
                                "LED TEST:                      NOT SUPPORTED - Board does not support LED Test\n" +
                                kReportEnd);
    EXPECT_EQ(console_reads(), 1u);
}

TEST_F(TestReport, RunsOnlyTheSelectedTests) {
    port().set_result(15, 7);
    // The set is listed out of order but prints in the fixed order. Link code 7 has no message of
    // its own and reads Unknown error.
    report(TestSelection{T::kLed, T::kLink, T::kControlRegister});
    EXPECT_EQ(output().out, kReportStart +
                                "CONTROL REGISTER TEST:         PASSED\n"
                                "LINK TEST:                     FAILED - Unknown error\n"
                                "LED TEST:                      PASSED\n" +
                                kReportEnd);
    EXPECT_EQ(sent_tests(), ids({8, 15, 14}));
}

// --- External loopback dialogue ---------------------------------------------

struct DialogueCase {
    const char* name;
    std::uint32_t board_type;
    std::int32_t result;
    // Expected prompts: the insert prompt comes before the request and the remove prompt after it.
    bool insert_prompt;
    bool remove_prompt;
};

class LoopbackDialogue : public RunnerTest, public testing::WithParamInterface<DialogueCase> {};

TEST_P(LoopbackDialogue, PromptsByBoardTypeAndResult) {
    const DialogueCase& c = GetParam();
    // start() is called here rather than in SetUp because each case needs its own board type.
    start(c.board_type);
    port().set_result(13, c.result);
    type_at_console("\n\n");
    captured([&] {
        run_hardware_test(session(), T::kExternalLoopback);
        return 0;
    });
    // The verdict follows the code alone: 9 is not supported, 0 passed, and anything else (5 here)
    // is the incomplete-data failure.
    const std::string verdict = c.result == 9 ? "NOT SUPPORTED - Board does not support external loopback \n"
                                              : c.result == 0 ? "PASSED\n"
                                                              : "FAILED - Receiving incomplete data\n";
    EXPECT_EQ(output().out, (c.insert_prompt ? kInsertPrompt : "") + (c.remove_prompt ? kRemovePrompt : "") +
                                "EXTERNAL LOOPBACK TEST:        " + verdict);
    // One console read per prompt shown, so a case with no prompts must read nothing.
    EXPECT_EQ(console_reads(), std::size_t(c.insert_prompt) + std::size_t(c.remove_prompt));
    EXPECT_EQ(sent_tests(), ids({13}));
}

// Types 11 and 12 ask for the plug, while 13 and 14 do not. The remove prompt appears whenever the
// result is not 9, and the unlisted type 7 gets both prompts when it passes.
const DialogueCase kDialogueCases[] = {
    {"FiberPasses", 11, 0, true, true},
    {"FiberFails", 11, 5, true, true},
    {"FiberNotSupported", 11, 9, true, false},
    {"TwinNotSupported", 12, 9, true, false},
    {"BladeAPasses", 13, 0, false, true},
    {"BladeANotSupported", 13, 9, false, false},
    {"BladeBFails", 14, 5, false, true},
    {"BladeBNotSupported", 14, 9, false, false},
    {"UnknownBoardTypePasses", 7, 0, true, true},
};

INSTANTIATE_TEST_SUITE_P(Table, LoopbackDialogue, testing::ValuesIn(kDialogueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each prompt takes one character, not a line. "y" ends the first wait and "e" the second, leaving
// "s\n" unread, so there are exactly two reads.
TEST_F(TestReport, EachPromptTakesExactlyOneCharacter) {
    // Characters typed before Enter at the first prompt answer the second.
    type_at_console("yes\n");
    captured([&] {
        run_hardware_test(session(), T::kExternalLoopback);
        return 0;
    });
    EXPECT_EQ(output().out, kInsertPrompt + kRemovePrompt + "EXTERNAL LOOPBACK TEST:        PASSED\n");
    EXPECT_EQ(console_reads(), 2u);
}

TEST_F(TestReport, EndedInputDoesNotHoldThePrompts) {
    // With nothing typed, each read returns end of input at once; both prompts pass and the test
    // still runs and passes.
    type_at_console("");
    captured([&] {
        run_hardware_test(session(), T::kExternalLoopback);
        return 0;
    });
    EXPECT_EQ(output().out, kInsertPrompt + kRemovePrompt + "EXTERNAL LOOPBACK TEST:        PASSED\n");
}

struct UnreadableCase {
    const char* name;
    cvsim::FaultPlan plan;
};

class LoopbackBoardTypeUnreadable : public RunnerTest, public testing::WithParamInterface<UnreadableCase> {};

// If the board type cannot be read, the external loopback test ends before any prompt, request or
// console read.
TEST_P(LoopbackBoardTypeUnreadable, EndsTheTestWithoutAnyOutputOrRequest) {
    start(11);
    rig().arm(GetParam().plan);
    captured([&] {
        run_hardware_test(session(), T::kExternalLoopback);
        return 0;
    });
    EXPECT_EQ(output().out, "");
    EXPECT_EQ(output().err, "");
    EXPECT_TRUE(sent_tests().empty());
    EXPECT_EQ(console_reads(), 0u);
}

// The board type read fails in one of two ways: the flash lock is never granted, or a single word
// read fails.
cvsim::FaultPlan lock_never_granted() {
    cvsim::FaultPlan plan;
    plan.board_faults.flash_lock_held_for = cvsim::kForever;
    return plan;
}

cvsim::FaultPlan board_type_word_fails() {
    cvsim::FaultPlan plan;
    plan.fail_word_read(0x4008);
    return plan;
}

const UnreadableCase kUnreadableCases[] = {
    {"FlashLockNeverGranted", lock_never_granted()},
    {"WordReadFails", board_type_word_fails()},
};

INSTANTIATE_TEST_SUITE_P(Faults, LoopbackBoardTypeUnreadable, testing::ValuesIn(kUnreadableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Test requests that fail in transport ------------------------------------

struct TransportCase {
    const char* name;
    HardwareTest test;
    std::uint32_t id;
    const char* output;
};

class TransportFailure : public RunnerTest, public testing::WithParamInterface<TransportCase> {};

// A request that fails in transport prints the IO CONTROL FAILED line before the verdict. The
// verdict is the one a -1 result gives: NIU Mode error for the control register (as in
// DiagnosticRun), and Unknown error for the other tests.
TEST_P(TransportFailure, ChannelMessageThenTheLineOfMinusOne) {
    const TransportCase& c = GetParam();
    start(11);
    cvsim::FaultPlan plan;
    plan.fail_transport(c.id);
    rig().arm(plan);
    type_at_console("\n\n");
    captured([&] {
        run_hardware_test(session(), c.test);
        return 0;
    });
    EXPECT_EQ(output().out, c.output);
    EXPECT_EQ(output().err, "");
}

const std::string kIoFailed = "IO CONTROL FAILED = 0x1f \n";
// For external loopback, the failure line falls between the prompts because the request goes out
// only after the insert prompt is answered. The remove prompt still follows.
const std::string kExternalFailed = kInsertPrompt + kIoFailed + kRemovePrompt +
                                    "EXTERNAL LOOPBACK TEST:        FAILED - Unknown error\n";

const TransportCase kTransportCases[] = {
    {"ControlRegister", T::kControlRegister, 8,
     "IO CONTROL FAILED = 0x1f \nCONTROL REGISTER TEST:         FAILED - NIU Mode error\n"},
    {"Interrupt", T::kInterrupt, 11, "IO CONTROL FAILED = 0x1f \nINTERRUPT TEST:                FAILED - Unknown error\n"},
    {"InternalLoopback", T::kInternalLoopback, 12,
     "IO CONTROL FAILED = 0x1f \nINTERNAL LOOPBACK TEST:        FAILED - Unknown error\n"},
    {"ExternalLoopback", T::kExternalLoopback, 13, kExternalFailed.c_str()},
    {"Link", T::kLink, 15, "IO CONTROL FAILED = 0x1f \nLINK TEST:                     FAILED - Unknown error\n"},
    {"Led", T::kLed, 14, "IO CONTROL FAILED = 0x1f \nLED TEST:                      FAILED - Unknown error\n"},
};

INSTANTIATE_TEST_SUITE_P(Tests, TransportFailure, testing::ValuesIn(kTransportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Flash test ---------------------------------------------------------------

bool is_digest_line(const std::string& line) {
    // Exactly 32 uppercase hexadecimal digits, nothing else.
    return line.size() == 32 && line.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// Splits on newlines and drops any text after the last one, so a final line without a newline is
// lost.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST_F(TestReport, FlashBitRotFailsOnlyItsSectorAndTheTest) {
    // 3 * 0x10000 + 0x1234 lands inside sector 3 with 0x10000-byte sectors. Only that sector's MD5
    // differs, and both error lines name sector 3.
    board().flip_flash_bit(3 * 0x10000 + 0x1234, 5);
    report(TestSelection{T::kFlash, T::kLink});
    EXPECT_EQ(output().err,
              "Error in MD5 of flash sector 3\n read      expected  Error in MD5 of sector 3 of flash\n");
    const std::vector<std::string> lines = lines_of(output().out);
    // Ten lines: four header lines (blank first), two digest lines, the flash verdict, the link
    // verdict, and the two footer lines.
    ASSERT_EQ(lines.size(), 10u) << output().out;
    EXPECT_TRUE(is_digest_line(lines[4])) << lines[4];  // read from the table
    EXPECT_TRUE(is_digest_line(lines[5])) << lines[5];  // computed from the flash
    EXPECT_NE(lines[4], lines[5]);
    // The verdict contains a run of 65 spaces; lines_of strips the newline, so it is added back
    // before comparing.
    EXPECT_EQ(lines[6] + "\n", "FLASH TEST:                    FAILED - MD5 of the sector" + std::string(65, ' ') +
                                   "and written flash didnt match.\n");
    EXPECT_EQ(lines[7], "LINK TEST:                     PASSED");
}

TEST_F(TestReport, FlashTestPrintsNoProgress) {
    // Sound flash prints only its verdict line: no digest lines, nothing on standard error, and no
    // test request, since the flash check sends none.
    report(TestSelection{T::kFlash});
    EXPECT_EQ(output().out, kReportStart + "FLASH TEST:                    PASSED\n" + kReportEnd);
    EXPECT_EQ(output().err, "");
    EXPECT_TRUE(sent_tests().empty());
}

}  // namespace
}  // namespace cv::runnertest
