/*
 * Turns a command's Outcome into output and an exit status. The builders refusal, board_in_use and
 * no_adapter fill in the common failures. exit_status_of picks the status by a fixed precedence,
 * and error_of and document_of build the JSON from that status. emit writes the notice, then the
 * text, then the document.
 */
#include "outcome.h"

#include <cstdarg>
#include <cstdio>

#include "command_line.h"
#include "cv_version.h"
#include "document_text.h"
#include "result_codes.h"

namespace cv::ctl {
namespace {

// The flows' own result codes, passed on as exit statuses.
bool is_flow_code(std::int32_t result) {
    // The ranges 10 to 16 and 23 to 31 are taken by value and pass through as exit statuses; all
    // other codes outside this set become 1.
    return result == result::kWrongBackup || result == result::kUserSectorNotErased ||
           (result >= 10 && result <= 16) || result == result::kOutOfMemory ||
           result == result::kDirectoryNotFound || (result >= 23 && result <= 31);
}

// Keyed by the exit status, not the result. The lock and decline codes appear here because
// exit_status_of passes them through unchanged; flow codes fall to "result".
const char* error_kind(int status) {
    switch (status) {
        case 1: return "failure";
        case kUsageError: return "usage";
        case kExitNoAdapter: return "no_adapter";
        case kExitUnreachable: return "unreachable";
        case kExitDiffers: return "differs";
        case result::kLockUnavailable: return "board_in_use";
        case result::kDeclined: return "declined";
        case kExitOutputFailed: return "output";
        default: return "result";
    }
}

}  // namespace

// usage_error alone makes the exit status 2; the result is still kFailed, but the document's
// meaning reads "usage error".
Outcome refusal(const std::string& message) {
    Outcome outcome;
    outcome.usage_error = true;
    outcome.result = result::kFailed;
    outcome.error = message;
    outcome.text = "adapterctl: " + message + "\n";
    return outcome;
}

Outcome board_in_use(const std::string& claim_refusal) {
    Outcome outcome;
    outcome.result = result::kLockUnavailable;
    note_board_in_use(outcome, claim_refusal);
    return outcome;
}

// The notice is appended, so repeated calls add lines; `error` keeps only the latest refusal.
void note_board_in_use(Outcome& outcome, const std::string& claim_refusal) {
    outcome.error = claim_refusal;
    outcome.notice += claim_refusal + "\n";
}

// The own status makes exit_status_of return 3 or 4 instead of the 1 that kFailed would give.
Outcome no_adapter(bool driver_unreachable) {
    Outcome outcome;
    outcome.result = result::kFailed;
    outcome.status = driver_unreachable ? kExitUnreachable : kExitNoAdapter;
    outcome.error = driver_unreachable ? "the adapter driver cannot be reached" : "no adapter found";
    outcome.text = "adapterctl: " + outcome.error + "\n";
    return outcome;
}

// Order matters: a usage error wins over an own status, which wins over the result. For example,
// result 12 exits 12, while result -1 exits 1.
int exit_status_of(const Outcome& outcome) {
    if (outcome.usage_error) return kUsageError;
    if (outcome.status) return *outcome.status;
    if (outcome.result == 0) return 0;
    if (outcome.result == result::kLockUnavailable || outcome.result == result::kDeclined) return outcome.result;
    return is_flow_code(outcome.result) ? outcome.result : 1;
}

// With no error text the message is built from the result, as "result N (meaning)".
nlohmann::json error_of(const Outcome& outcome) {
    const int status = exit_status_of(outcome);
    if (status == 0) return nullptr;
    const std::string message =
        !outcome.error.empty()
            ? outcome.error
            : format("result %d (%s)", int(outcome.result), result::meaning_of(outcome.result));
    return {{"kind", error_kind(status)}, {"message", message}};
}

nlohmann::json document_of(const Invocation& inv, const Outcome& outcome) {
    nlohmann::json doc = {
        {"schema", kDocumentSchema},
        {"tool_version", CV_VERSION_TEXT},
        {"command", inv.command},
        {"result", outcome.result},
        {"meaning", outcome.usage_error ? "usage error" : result::meaning_of(outcome.result)},
        {"exit_status", exit_status_of(outcome)},
    };
    // update() overwrites same-named keys, so the command's fields can replace the fixed ones;
    // "error" is set after it and so replaces any field of that name.
    doc.update(outcome.fields);
    if (nlohmann::json error = error_of(outcome); !error.is_null()) doc["error"] = error;
    return utf8_document(doc);
}

// The flush is checked as well as the fputs, so text that is buffered but fails when flushed still
// gives false.
bool write_stdout(const std::string& text) {
    const bool written = std::fputs(text.c_str(), stdout) >= 0;
    return std::fflush(stdout) == 0 && written && std::ferror(stdout) == 0;
}

// The notice goes out first so that it precedes the text. With --json, or on a usage error, the
// human text goes to standard error, keeping standard output for the document alone; only writes
// to standard output decide the return value.
bool emit(const Invocation& inv, const Outcome& outcome) {
    std::fputs(utf8_text(outcome.notice).c_str(), stderr);
    std::fflush(stderr);
    const std::string text = utf8_text(outcome.text);
    bool written = true;
    if (inv.json || outcome.usage_error) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    } else {
        written = write_stdout(text);
    }
    if (!inv.json) return written;
    // The replace handler only guards the dump: the document is UTF-8 already.
    return write_stdout(document_of(inv, outcome).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
                        "\n");
}

// Formats into a fixed stack buffer and copies the NUL-ended result into the returned string.
std::string format(const char* pattern, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

}  // namespace cv::ctl
