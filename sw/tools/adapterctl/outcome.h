// What one command hands back: the suite's result code, the fields of its
// JSON document and its human text; and how that becomes output and an
// exit status.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "invocation.h"

namespace cv::ctl {

// The version of the JSON document format: 2 added `schema`,
// `tool_version` and `error` as an object on every failure.
inline constexpr int kDocumentSchema = 2;

// Exit statuses that no result code gives.
inline constexpr int kExitNoAdapter = 3;
inline constexpr int kExitUnreachable = 4;
inline constexpr int kExitDiffers = 6;
inline constexpr int kExitOutputFailed = 125;

struct Outcome {
    std::int32_t result = 0;
    bool usage_error = false;          // refused before any adapter request that changes a board
    std::optional<int> status;         // an exit status of its own (3, 4, 6); else the result's
    std::string error;                 // what failed, for "error"; empty: the result's meaning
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

// No board to work on: 3 when the driver reports no adapter, 4 when the
// driver (or the simulated rig) cannot be reached.
Outcome no_adapter(bool driver_unreachable);

// 0 for success, 2 for a usage error, the outcome's own status, 9 and 18,
// the flows' own result codes (5, 7, 10-16, 20, 21, 23-31) as they are,
// else 1 (-1, result 1 and any driver status passed through).
int exit_status_of(const Outcome& outcome);

// {"kind", "message"} of a failed outcome; null for one that exits 0.
nlohmann::json error_of(const Outcome& outcome);

// The document: {"schema", "tool_version", "command", "result", "meaning",
// "exit_status", fields..., "error" when the exit status is not 0}.
nlohmann::json document_of(const Invocation& inv, const Outcome& outcome);

// Writes the notice on standard error, the human text (standard output, or
// standard error with --json) and, with --json, the document on standard
// output; every text made valid UTF-8. False when standard output could
// not be written.
[[nodiscard]] bool emit(const Invocation& inv, const Outcome& outcome);

// Writes `text` on standard output and flushes it; false when that failed.
[[nodiscard]] bool write_stdout(const std::string& text);

// printf into a std::string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace cv::ctl
