// The question before a board is changed, asked on the operator's terminal
// (a pseudo-terminal here, the program's controlling terminal) whatever the
// standard streams are redirected to: what it shows for each command (and
// the rehearsal's bar before it, labelled as such), the answer read from the
// terminal only, the prompt line ended at end of input.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <functional>

#include "ctl_harness.h"
#include "terminal_session.h"

namespace cv::ctltest {
namespace {

const std::string kFiberFlash = "fiber0.flash";  // gap layout, device 0
const std::string kCableFlash = "cable1.flash";  // gap layout, device 2
constexpr int kFiberType = 11;
const std::string kPrompt = "Proceed? [y/N] ";

TerminalRequest answering(std::vector<std::string> args, std::string answer, std::string stdin_text = "") {
    TerminalRequest request;
    request.args = std::move(args);
    request.answer = std::move(answer);
    request.stdin_text = std::move(stdin_text);
    return request;
}

std::string before_prompt(const TerminalSession& session) {
    return session.terminal.substr(0, session.terminal.find(kPrompt));
}

struct QuestionCase {
    const char* name;
    std::function<void(const CtlHarness&)> prepare;
    std::vector<std::string> args;
    std::vector<std::string> shown;  // lines (or their start) the question holds
};

class QuestionTest : public testing::TestWithParam<QuestionCase> {};

// Declined, standard error on the terminal too: the rehearsal's bar said
// so from its first redraw to its last, the question showed what would
// change, and neither board changed.
TEST_P(QuestionTest, ShowsWhatWillChangeOnTheTerminal) {
    const QuestionCase& c = GetParam();
    const CtlHarness ctl("gap");
    c.prepare(ctl);
    const std::string fiber = file_bytes(ctl.flash(kFiberFlash));
    const std::string cable = file_bytes(ctl.flash(kCableFlash));
    TerminalRequest request = answering(c.args, "n\n");
    request.stderr_on_terminal = true;
    const TerminalSession s = run_on_terminal(ctl, request);
    EXPECT_EQ(s.status, status_of(18)) << s.terminal;
    ASSERT_TRUE(s.asked) << s.terminal;
    const std::string question = before_prompt(s);
    for (const std::string& line : c.shown) EXPECT_NE(question.find(line), std::string::npos) << line << "\n" << question;
    EXPECT_NE(question.find("Rehearsal on a clone of the board: result 0 (success)\n"), std::string::npos) << question;
    EXPECT_NE(question.find("Rehearsal finished "), std::string::npos) << question;
    EXPECT_EQ(question.find("\nFinished "), std::string::npos) << question;
    EXPECT_EQ(question.find(std::string(c.args.front()) + ": "), std::string::npos) << question;
    EXPECT_EQ(s.out, "Declined: the board was not changed.\n");
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), fiber);
    EXPECT_EQ(file_bytes(ctl.flash(kCableFlash)), cable);
}

void nothing(const CtlHarness&) {}
void images(const CtlHarness& ctl) { ctl.image(kFiberType, "3.5.0", ctl.dir() / "images"); }
void own_backup(const CtlHarness& ctl) { write_bytes(ctl.dir() / "own.bin", file_bytes(ctl.flash(kFiberFlash))); }
void own_sector_62(const CtlHarness& ctl) {
    write_bytes(ctl.dir() / "same.bin", file_bytes(ctl.flash(kFiberFlash)).substr(0x3E0000, 0x10000));
}
void bootrom_files(const CtlHarness& ctl) { ctl.bootrom_files(kFiberType); }

INSTANTIATE_TEST_SUITE_P(
    Commands, QuestionTest,
    testing::Values(
        QuestionCase{"Update", images, {"update", "0", "--dir", "images"},
                     {"Firmware version on board : 3.4.120",
                      "Firmware version of image : 3.5.0",
                      "  sectors that would change: 1, 2, 3, "}},
        QuestionCase{"Restore", own_backup, {"restore", "0", "own.bin"},
                     {"Firmware version on board : 3.4.120", "Firmware version of backup: 3.4.120",
                      "  sectors that would change: none"}},
        QuestionCase{"SetMac", nothing, {"set-mac", "0", "000CD7AABBCC"},
                     {"MAC address of CV_NIC now : 00:0C:D7:0B:10:01", "MAC address to program : 00:0C:D7:AA:BB:CC",
                      "  sectors that would change: 62\n"}},
        QuestionCase{"UpdateBootrom", bootrom_files, {"update-bootrom", "0", "bootrom.txt"},
                     {"Boot-ROM version on board      : 1.2.7\nBoot-ROM version of descriptor : 2.1.7\n"
                      "Descriptor                     : bootrom.txt\n",
                      "  sectors that would change: 0, 62, 63\n"}},
        QuestionCase{"JournalApply", own_sector_62, {"journal-apply", "0", "same.bin"},
                     {"Journal                   : same.bin to CV_NIC\n"
                      "Serial number of journal  : MX7A0001\n"
                      "MAC address of port 0     : 00:0C:D7:0B:10:01\n",
                      "  sectors that would change: none"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard error in a file: the question still reaches the operator, and
// the answer typed there lets the update go on.
TEST(Question, AnsweredOnTheTerminalWhileStandardErrorGoesToAFile) {
    const CtlHarness ctl("gap");
    images(ctl);
    const TerminalSession s = run_on_terminal(ctl, answering({"update", "0", "--dir", "images"}, "y\n"));
    EXPECT_EQ(s.status, status_of(0)) << s.terminal << s.err;
    EXPECT_NE(before_prompt(s).find("Firmware version of image : 3.5.0\n"), std::string::npos) << s.terminal;
    EXPECT_EQ(s.err.find("Firmware version"), std::string::npos) << s.err;
    EXPECT_NE(s.out.find("update: result 0 (success)\n"), std::string::npos) << s.out;
    EXPECT_EQ(ctl.json({"info", "0"}).doc["firmware"], "3.5.0");
}

// The answer comes from the terminal, never from standard input: "y" piped
// in does not count, and end of input on the terminal is a no with the
// prompt line ended.
TEST(Question, EndOfInputOnTheTerminalDeclinesWhateverStandardInputHolds) {
    const CtlHarness ctl("gap");
    images(ctl);
    const std::string before = file_bytes(ctl.flash(kFiberFlash));
    const TerminalSession s = run_on_terminal(ctl, answering({"update", "0", "--dir", "images"}, "\x04", "y\n"));
    EXPECT_EQ(s.status, status_of(18)) << s.terminal << s.err;
    EXPECT_TRUE(s.terminal.ends_with(kPrompt + "\n")) << s.terminal;
    EXPECT_EQ(file_bytes(ctl.flash(kFiberFlash)), before);
}

}  // namespace
}  // namespace cv::ctltest

#endif
