// The question's answer rules on a scripted terminal: only y or yes (any
// case) goes on, the prompt line is ended when the input ended without a
// newline, and never ended twice.
#include <gtest/gtest.h>

#include <string>

#include "confirmation.h"

namespace cv::ctl {
namespace {

class ScriptedTerminal : public OperatorTerminal {
public:
    explicit ScriptedTerminal(std::string typed) : typed_(std::move(typed)) {}
    std::string shown;

protected:
    void write(const std::string& text) override { shown += text; }
    int read_char() override {
        if (next_ == typed_.size()) return -1;
        return static_cast<unsigned char>(typed_[next_++]);
    }

private:
    std::string typed_;
    std::size_t next_ = 0;
};

struct AnswerCase {
    const char* typed;
    bool consent;
    const char* shown_after_prompt;  // what adapterctl itself wrote after "Proceed? [y/N] "
};

class AnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, OnlyYOrYesGoesOn) {
    ScriptedTerminal terminal(GetParam().typed);
    EXPECT_EQ(terminal.ask("Firmware version of image : 3.5.0\n"), GetParam().consent);
    EXPECT_EQ(terminal.shown,
              std::string("Firmware version of image : 3.5.0\nProceed? [y/N] ") + GetParam().shown_after_prompt);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest,
                         testing::Values(AnswerCase{"y\n", true, ""}, AnswerCase{"Y\n", true, ""},
                                         AnswerCase{"yes\n", true, ""}, AnswerCase{"YES \r\n", true, ""},
                                         AnswerCase{"n\n", false, ""}, AnswerCase{"\n", false, ""},
                                         AnswerCase{"yep\n", false, ""}, AnswerCase{"no y\n", false, ""},
                                         // End of input: a no, the line ended for the operator.
                                         AnswerCase{"", false, "\n"}, AnswerCase{"y", false, "\n"}));

}  // namespace
}  // namespace cv::ctl
