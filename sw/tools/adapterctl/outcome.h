// What one command hands back: the suite's result code, the fields of its
// JSON document and its human text; and how that becomes output and an
// exit status.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "invocation.h"

namespace cv::ctl {

struct Outcome {
    std::int32_t result = 0;
    bool usage_error = false;          // refused before any adapter request that changes a board
    nlohmann::json fields = nlohmann::json::object();
    std::string text;                  // human text, lines ended
    std::string notice;                // lines for standard error, ahead of the text
};

// A refused input: exit status 2, the message as text and in "error".
Outcome refusal(const std::string& message);

// A board another program holds (its claim's refusal line): result 9, the
// line on standard error and in "error"; nothing was sent to the board.
Outcome board_in_use(const std::string& claim_refusal);
// The same added to an outcome that has its result already.
void note_board_in_use(Outcome& outcome, const std::string& claim_refusal);

// 0 for success, 2 for a usage error, 1 for the generic failure -1 (and
// any code outside 1-255), else the result code itself.
int exit_status_of(const Outcome& outcome);

// The document: {"command", "result", "meaning", "exit_status", fields...}.
nlohmann::json document_of(const Invocation& inv, const Outcome& outcome);

// Writes the notice on standard error, the human text (standard output, or
// standard error with --json) and, with --json, the document on standard
// output.
void emit(const Invocation& inv, const Outcome& outcome);

// printf into a std::string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace cv::ctl
