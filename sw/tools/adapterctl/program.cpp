#include "program.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "adapter_presence.h"
#include "command_line.h"
#include "commands.h"
#include "document_text.h"
#include "log_folder.h"
#include "log_streams.h"

namespace {

namespace fs = std::filesystem;

bool has_content(const std::string& path) {
    std::error_code error;
    return fs::file_size(path, error) > 0 && !error;
}

// What adapterctl exits with once the outcome is out: 125 when standard
// output could not be written.
int finish(const cv::ctl::Invocation& inv, const cv::ctl::Outcome& outcome) {
    using namespace cv::ctl;
    if (emit(inv, outcome)) return exit_status_of(outcome);
    std::fputs("adapterctl: standard output could not be written\n", stderr);
    return kExitOutputFailed;
}

// Help and the version: the text, or a document holding it with --json.
int show(const cv::ctl::ParsedCommandLine& parsed) {
    using namespace cv::ctl;
    if (!parsed.json) {
        if (write_stdout(parsed.shown_text)) return 0;
        std::fputs("adapterctl: standard output could not be written\n", stderr);
        return kExitOutputFailed;
    }
    Invocation inv;
    inv.json = true;
    inv.command = parsed.shown;
    Outcome outcome;
    if (parsed.shown == "version")
        outcome.fields["version"] = std::string(version_text()).substr(std::strlen("adapterctl "));
    outcome.fields["text"] = parsed.shown_text;
    return finish(inv, outcome);
}

}  // namespace

namespace cv::ctl {

int adapterctl_main(Session& session, int argc, char** argv) {
    const ParsedCommandLine parsed = parse_command_line(argc, argv);
    if (!parsed.invocation) {
        if (!parsed.shown.empty() && parsed.usage_error.empty()) return show(parsed);
        // A usage error still gives the document --json promises.
        if (parsed.json && !parsed.usage_error.empty()) {
            Invocation none;
            none.json = true;
            Outcome refused = refusal(parsed.usage_error);
            refused.text.clear();  // printed already
            return finish(none, refused);
        }
        return parsed.exit_status;
    }
    Context ctx{session};
    ctx.inv = *parsed.invocation;
    // Absolute: a rehearsal works in a directory of its own for a while. A
    // relative name in a working directory that is gone stays as given (and
    // is then refused as a log that cannot be written).
    const fs::path log = ctx.inv.log_file.empty() ? default_log_path() : ctx.inv.log_file;
    std::error_code absolute_error;
    const fs::path absolute_log = fs::absolute(log, absolute_error);
    ctx.log = (absolute_error ? log : absolute_log).string();
    // The flows' console lines must have somewhere to go but standard output.
    LogFile log_stream = open_log(ctx.log);
    if (!log_stream) return finish(ctx.inv, refusal("cannot write the log " + ctx.log));
    Outcome outcome;
    {
        // Whatever the shared code prints goes to the run's log.
        const LogStreams to_log(session, log_stream.get(), false);
        ctx.boards = board_inventory(session);
        ctx.driver_unreachable = driver_unreachable(ctx.session, ctx.boards);
        outcome = run_command(ctx);
    }
    log_stream.reset();  // closed before it is looked at or removed
    const bool logged = has_content(ctx.log);
    if (logged)
        outcome.fields["log"] = ctx.log;
    else
        outcome.fields.erase("log");
    const int status = finish(ctx.inv, outcome);
    if (logged) {
        std::fprintf(stderr, "Log of this run: %s\n", utf8_text(ctx.log).c_str());
    } else {
        std::error_code error;
        if (ctx.inv.log_file.empty()) fs::remove(ctx.log, error);
    }
    if (ctx.inv.log_file.empty()) keep_last_logs(ctx.log);
    return status;
}

}  // namespace cv::ctl
