#include "outcome.h"

#include <cstdarg>
#include <cstdio>

#include "command_line.h"
#include "result_codes.h"

namespace cv::ctl {

Outcome refusal(const std::string& message) {
    Outcome outcome;
    outcome.usage_error = true;
    outcome.result = result::kFailed;
    outcome.fields["error"] = message;
    outcome.text = "adapterctl: " + message + "\n";
    return outcome;
}

Outcome board_in_use(const std::string& claim_refusal) {
    Outcome outcome;
    outcome.result = result::kLockUnavailable;
    note_board_in_use(outcome, claim_refusal);
    return outcome;
}

void note_board_in_use(Outcome& outcome, const std::string& claim_refusal) {
    outcome.fields["error"] = claim_refusal;
    outcome.notice += claim_refusal + "\n";
}

int exit_status_of(const Outcome& outcome) {
    if (outcome.usage_error) return kUsageError;
    if (outcome.result == 0) return 0;
    if (outcome.result < 1 || outcome.result > 255 || outcome.result == kUsageError) return 1;
    return outcome.result;
}

nlohmann::json document_of(const Invocation& inv, const Outcome& outcome) {
    nlohmann::json doc = {
        {"command", inv.command},
        {"result", outcome.result},
        {"meaning", outcome.usage_error ? "usage error" : result::meaning_of(outcome.result)},
        {"exit_status", exit_status_of(outcome)},
    };
    doc.update(outcome.fields);
    return doc;
}

void emit(const Invocation& inv, const Outcome& outcome) {
    std::fputs(outcome.notice.c_str(), stderr);
    std::fflush(stderr);
    std::FILE* human = inv.json || outcome.usage_error ? stderr : stdout;
    std::fputs(outcome.text.c_str(), human);
    std::fflush(human);
    if (!inv.json) return;
    std::fputs((document_of(inv, outcome).dump(2) + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string format(const char* pattern, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

}  // namespace cv::ctl
